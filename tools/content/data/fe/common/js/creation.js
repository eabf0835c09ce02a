// Creating players and custom teams. The create-player screen shows the
// player the object holds, a view at a time (the views the object lists for
// his position: biography, appearance, equipment, ratings, goaltending,
// tendencies), with the figure the object draws into the picture; the
// create-team screen names a custom team and builds its roster. Both list
// what was made, to edit or delete. The objects come from the exhibition
// league's manager (creationObjects and opened, on the main page).
const creationPages = (() => {
  const $ = (id) => document.getElementById(id);
  const within = (screen, selector) => [...$(screen).querySelectorAll(selector)];
  const why = hockeyPages.why;
  const player = () => opened('player');
  const team = () => opened('team');

  // ---- the player's figure ----
  // The object draws into the picture once started and fires an event at
  // each frame. A change of his looks is shown once a frame drawn after it
  // is in: the one in flight may have been drawn before.
  const picture = new hockeyPages.Picture($('cp-picture'));
  let drawing = false; // frames come: a change waits for them
  let waiting = [];
  function pictureDrawn() {
    const ready = waiting;
    waiting = [];
    picture.decoded.then(() => {
      // A frame late after a wait that gave up: the waits are on again.
      if (picture.img.naturalWidth > 0) drawing = true;
      for (const done of ready) done(true);
    });
  }
  function nextFrame(ms) {
    return new Promise((resolve) => {
      const done = (drawn) => { clearTimeout(timer); resolve(drawn); };
      const timer = setTimeout(() => {
        waiting = waiting.filter((w) => w !== done);
        resolve(false);
      }, ms);
      waiting.push(done);
    });
  }
  // The page drives the drawing while it waits (the object's RenderState
  // runs the program's periodic tasks once). No frame for a long while: the
  // figure is not drawn (its start failed), and changes wait no more.
  async function redrawn() {
    for (let frames = 0; drawing && frames < 2; ++frames) {
      const frame = nextFrame(10000);
      await (await player()).get('RenderState');
      if (!(await frame)) drawing = false;
    }
  }
  async function startPicture(p) {
    drawing = false;
    picture.img.removeAttribute('src');
    const first = nextFrame(10000);
    await p.InitHWND(picture);
    if (hockey.code() === 1) return;
    // A start that fails says so with one event and draws nothing.
    if (!(await first) || !drawing) return;
    await p.UpdateModel();
    await redrawn();
  }

  // ---- the player's values ----
  // Members whose change the figure shows.
  const looks = new Set(['position', 'team', 'JerseyNumber', 'Handedness', 'Height', 'Weight',
                         'HeadType', 'Equipment', 'Visor', 'MaskType', 'GoalieEquipment',
                         'LastName']);
  const argsOf = (c) => (c.dataset.index === undefined ? [c.dataset.value]
                                                       : [c.dataset.value, Number(c.dataset.index)]);

  function fillRange(select, from, to) {
    select.textContent = '';
    for (let v = from; v <= to; ++v) select.add(new Option(String(v), String(v)));
  }

  async function fillLists(p) {
    for (const c of within('create-player', '[data-list]')) {
      if (c.options.length) continue;
      const arg = c.dataset.listArg ?? c.dataset.index;
      fillList(c, await (arg === undefined ? p[c.dataset.list]() : p[c.dataset.list](Number(arg))));
    }
    // Edited or copied, his head is the one he has: no entry of the list.
    const head = $('cp-head');
    if (![...head.options].some((o) => o.value === '-1')) head.add(new Option('As he is', '-1'), 0);
    for (const c of within('create-player', '[data-rating]'))
      if (!c.options.length) fillRange(c, 50, 99);
    for (const c of within('create-player', '[data-range]')) {
      const [from, to] = c.dataset.range.split('-').map(Number);
      if (!c.options.length) fillRange(c, from, to);
    }
    // The months' list counts from 1, the month from 0.
    const month = $('cp-month');
    if (!month.options.length)
      for (const [v, text] of hockeyPages.pairs(await p.GetDOBMonthList()))
        month.add(new Option(text, String(Number(v) - 1)));
    const names = $('cp-names');
    if (!names.children.length)
      for (const [, name] of hockeyPages.pairs(await p.GetPrefabNamesList()))
        names.append(new Option(name));
  }

  // The views of a skater or a goalie, a button each.
  let view = 0;
  function showView(v) {
    view = v;
    for (const d of within('create-player', '[data-view]')) d.hidden = Number(d.dataset.view) !== v;
    for (const b of $('cp-views').children) b.classList.toggle('chosen', Number(b.dataset.tab) === v);
  }
  async function showViews(p, position) {
    const views = hockeyPages.pairs(await p.GetCreatePlayerViewList(position));
    const box = $('cp-views');
    const key = views.map(([v]) => v).join(',');
    if (box.dataset.views !== key) {
      box.dataset.views = key;
      box.textContent = '';
      for (const [v, text] of views) {
        const b = document.createElement('button');
        b.textContent = text;
        b.dataset.tab = v;
        b.dataset.press = 'cp-view-' + v;
        b.onclick = () => showView(Number(v));
        box.append(b);
      }
    }
    if (!views.some(([v]) => Number(v) === view)) view = views.length ? Number(views[0][0]) : 0;
    const goalie = position === 4;
    for (const r of within('create-player', '[data-for]'))
      r.hidden = r.dataset.for !== (goalie ? 'goalie' : 'skater');
    showView(view);
  }

  // Asked together: the program answers a batch of calls in one pass.
  async function readValues() {
    const p = await player();
    const [position, year, month] = await Promise.all(
      ['position', 'DOBYear', 'DOBMonth'].map((name) => p.get(name)));
    await showViews(p, Number(position));
    // The days of his month of birth.
    const days = $('cp-day');
    if (days.dataset.of !== year + '-' + month) {
      days.dataset.of = year + '-' + month;
      fillList(days, await p.GetDOBDayList(Number(year), Number(month)));
    }
    const values = within('create-player', '[data-value]');
    const texts = within('create-player', '[data-text]');
    const [got, written, height, weight, free, overall, salary, editing] = await Promise.all([
      Promise.all(values.map((c) => p.get(...argsOf(c)))),
      Promise.all(texts.map((c) => p.get(c.dataset.text))),
      p.GetHeightString(), p.GetWeightString(), p.IsPlayerOnWaivers(0, 0), p.get('Overall'),
      p.get('Salary'), p.get('EditMode')]);
    values.forEach((c, i) => { c.value = String(got[i]); });
    texts.forEach((c, i) => { c.value = String(written[i] || ''); });
    $('cp-height-text').textContent = String(height || '');
    $('cp-weight-text').textContent = String(weight || '');
    $('cp-free').textContent = Number(free) ? 'Yes' : 'No';
    $('cp-overall').textContent = String(overall);
    $('cp-salary').textContent = String(salary || '');
    $('cp-mode').textContent = Number(editing) ? 'Editing a created player' : 'A new player';
  }

  // One reading at a time; a change during one is read after it.
  let reading = null, queued = null;
  function refresh() {
    if (!reading) {
      reading = readValues().finally(() => { reading = null; });
      return reading;
    }
    if (!queued) queued = reading.catch(() => {}).then(() => { queued = null; return refresh(); });
    return queued;
  }

  // What the object says changed (its own changes, a copy, a new player).
  function playerChanged() {
    if (open.player)
      hockeyPages.work(refresh().catch((e) => { $('cp-note').textContent = 'The player cannot be shown: ' + why(e); }));
  }

  // A step of the screen: its note says what came of it; the step after
  // waits for it, the values read back and the figure drawn again.
  function playerStep(what, step, redraw) {
    return hockeyPages.work((async () => {
      const note = $('cp-note');
      try {
        note.textContent = (await step(await player())) || '';
      } catch (e) {
        note.textContent = 'The player cannot ' + what + ': ' + why(e);
      }
      await refresh().catch((e) => { note.textContent = 'The player cannot be shown: ' + why(e); });
      if (redraw) await redrawn().catch((e) => { note.textContent = 'The figure cannot be drawn: ' + why(e); });
    })());
  }

  for (const c of within('create-player', '[data-value]'))
    c.addEventListener('change', () => {
      const v = Number(c.value);
      if (c.dataset.value === 'HeadType' && v < 0) return; // he keeps his head
      playerStep('be changed', async (p) => {
        await p.put(...argsOf(c), v);
        return hockey.code() === 1 ? 'That value cannot be used' : '';
      }, looks.has(c.dataset.value));
    });
  for (const c of within('create-player', '[data-text]'))
    c.addEventListener('change', () => {
      const v = c.value;
      playerStep('be named', (p) => p.put(c.dataset.text, v), looks.has(c.dataset.text));
    });

  // The created players; the listing leaves the editor on a new free agent,
  // whom the figure then shows.
  async function fillPlayers(p) {
    await p.InitCreatedPlayersGrid(grids['cp-grid']);
    await p.FillCreatedPlayersGrid(grids['cp-grid']);
    await p.UpdateModel();
  }

  function showPlayer() {
    return playerStep('be shown', async (p) => {
      await startPicture(p);
      await fillLists(p);
      await fillPlayers(p);
    }, true);
  }

  function playerSave() {
    return playerStep('be saved', async (p) => {
      // A new player does not take the names of a created one.
      if (!Number(await p.get('EditMode'))) {
        const first = String(await p.get('FirstName') || ''), last = String(await p.get('LastName') || '');
        if (Number(await p.FindPlayerIDByName(first, last)) >= 0)
          return 'A created player is named ' + first + ' ' + last + ' already: give this one other names';
      }
      const code = Number(await p.Save());
      if (code === 2) return 'The team already has 40 players';
      if (code === 1) return 'The player could not be stored';
      await fillPlayers(p);
      return 'Saved';
    }, true);
  }

  function playerNew() {
    return playerStep('be started', async (p) => {
      await p.Reset(-1);
      await p.UpdateModel();
    }, true);
  }

  // Another player's ratings and looks copied: the one whose names the
  // record has (a league player or a created one).
  function playerClone() {
    return playerStep('be copied', async (p) => {
      // His values before and after (not the head, which a copy hides).
      const values = async () => (await Promise.all(
        within('create-player', '[data-value]').filter((c) => c.dataset.value !== 'HeadType')
          .map((c) => p.get(...argsOf(c))))).join(',');
      const first = String(await p.get('FirstName') || ''), last = String(await p.get('LastName') || '');
      const before = await values();
      await p.Clone(0);
      return (await values()) === before ? 'No player named ' + first + ' ' + last + ' to copy'
                                         : 'Copied from ' + first + ' ' + last + ': give the new player his own names';
    }, true);
  }

  function playerEdit() {
    return playerStep('be edited', async (p) => {
      const i = grids['cp-grid'].chosen(0);
      if (i === null) return 'Choose a player first';
      await p.Edit(Number(i));
      return hockey.code() === 1 ? 'No such player' : '';
    }, true);
  }

  function playerDelete() {
    return playerStep('be deleted', async (p) => {
      const i = grids['cp-grid'].chosen(0);
      if (i === null) return 'Choose a player first';
      const error = Number(await p.Delete(Number(i)));
      let said = '';
      if (error) said = String((await p.GetDeleteErrorMessage(error)) || '') || 'Only a created free agent can be deleted';
      await fillPlayers(p);
      return said || 'Deleted';
    }, true);
  }

  // ---- the custom team ----
  const rosterStatus = () => ({nNumForwards: 0, nNumDefences: 0, nNumSkaters: 0, nNumGoalies: 0,
                               nNumEmpty: 0, bActiveChanged: 0, bIsActive: 0});
  let teamCount = 0;
  // The ratings a roster's players are shown by: a skater's or a goalie's.
  async function fillRatings(t, position) {
    const rating = $('ct-rating');
    const kind = position === 3 ? 'goalie' : 'skater';
    if (rating.dataset.kind === kind) return;
    rating.dataset.kind = kind;
    const list = await (kind === 'goalie' ? t.GetGoalieAttributeList(3) : t.GetSkaterAttributeList(position));
    hockeyPages.fill(rating, hockeyPages.pairs(list).filter(([, text]) => text));
  }
  async function showTeamRoster() {
    const t = await team();
    const position = Number($('ct-position').value);
    const from = Number($('ct-from').value);
    await fillRatings(t, position);
    const rating = Number($('ct-rating').value) || 0;
    for (const id of ['ct-league', 'ct-custom']) await t.InitLeagueRosterGrid(grids[id], 0);
    await t.FillLeagueRosterGrid(from, position, rating, grids['ct-league']);
    await t.FillCustomRosterGrid(position, rating, grids['ct-custom']);
    const status = rosterStatus();
    await t.GetTeamRosterStatus(status);
    teamCount = status.nNumSkaters + status.nNumGoalies;
    $('ct-status').textContent = status.nNumForwards + ' forwards, ' + status.nNumDefences +
                                 ' defence, ' + status.nNumGoalies + ' goalies';
  }

  async function showTeamValues() {
    const t = await team();
    for (const c of within('create-team', '[data-field]'))
      c.value = String((await t.get('TeamString', Number(c.dataset.field))) || '');
    for (const c of within('create-team', '[data-data]'))
      c.value = String(await t.get('TeamData', Number(c.dataset.data)));
    $('ct-mode').textContent = Number(await t.get('EditMode')) ? 'Editing a custom team' : 'A new team';
  }

  // The object fills the rows the custom teams have and clears none: a
  // deleted team's row goes here.
  async function fillTeams() {
    const t = await team();
    grids['ct-teams'].ClearRows();
    await t.InitCreatedTeamsGrid(grids['ct-teams']);
    await t.FillCreatedTeamsGrid(grids['ct-teams']);
  }

  function teamStep(what, step) {
    return hockeyPages.work((async () => {
      const note = $('ct-note');
      try {
        note.textContent = (await step(await team())) || '';
      } catch (e) {
        note.textContent = 'The team cannot ' + what + ': ' + why(e);
      }
    })());
  }

  function showTeam() {
    return teamStep('be shown', async (t) => {
      for (const c of within('create-team', '[data-list]'))
        if (!c.options.length) fillList(c, await t[c.dataset.list]());
      const from = $('ct-from');
      if (!from.options.length) fillList(from, await t.GetTeamList(0));
      // The nicknames the program knows, offered for the name.
      const names = $('ct-names');
      if (!names.children.length)
        for (const [, name] of hockeyPages.pairs(await t.GetNickNameList())) names.append(new Option(name));
      await fillTeams();
      await showTeamValues();
      await showTeamRoster();
    });
  }

  for (const c of within('create-team', '[data-field]'))
    c.addEventListener('change', () => {
      const v = c.value;
      teamStep('be named', async (t) => { await t.put('TeamString', Number(c.dataset.field), v); await showTeamValues(); });
    });
  for (const c of within('create-team', '[data-data]'))
    c.addEventListener('change', () => {
      const v = Number(c.value);
      teamStep('be changed', async (t) => { await t.put('TeamData', Number(c.dataset.data), v); await showTeamValues(); });
    });
  for (const id of ['ct-from', 'ct-position', 'ct-rating'])
    $(id).addEventListener('change', () => teamStep('list players', () => showTeamRoster()));

  function teamAdd() {
    return teamStep('take the player', async (t) => {
      const id = grids['ct-league'].chosen(1);
      if (id === null) return 'Choose a player first';
      const before = teamCount;
      await t.AddPlayerToCustomTeam(Number($('ct-from').value), Number(id), rosterStatus());
      await showTeamRoster();
      // The object refuses a player for a full roster.
      return teamCount === before ? String(await t.GetCustomTeamAddErrorMessage(3)) || 'The roster is full' : '';
    });
  }

  function teamRemove() {
    return teamStep('let the player go', async (t) => {
      const id = grids['ct-custom'].chosen(1);
      if (id === null) return 'Choose a player first';
      await t.RemovePlayerFromCustomTeam(0, Number(id), rosterStatus());
      await showTeamRoster();
    });
  }

  function teamSave() {
    return teamStep('be saved', async (t) => {
      const code = Number(await t.Save());
      if (code === 1) return 'A team needs at least 18 skaters';
      if (code === 2) return 'A team needs 2 goalies';
      await fillTeams();
      await showTeamValues();
      await showTeamRoster();
      return 'Saved';
    });
  }

  function teamEdit() {
    return teamStep('be edited', async (t) => {
      const i = grids['ct-teams'].chosen(0);
      if (i === null) return 'Choose a team first';
      await t.Edit(Number(i));
      await showTeamValues();
      await showTeamRoster();
    });
  }

  function teamDelete() {
    return teamStep('be deleted', async (t) => {
      if (!Number(await t.IsEditing())) return 'Edit a team first';
      const error = Number(await t.Delete(0));
      let said = '';
      if (error) said = String((await t.GetDeleteErrorMessage(error)) || '') || 'The team could not be deleted';
      await fillTeams();
      await showTeamValues();
      await showTeamRoster();
      return said || 'Deleted';
    });
  }

  $('create-player').onshow = () => showPlayer();
  $('create-team').onshow = () => showTeam();

  return {pictureDrawn, playerChanged, playerSave, playerNew, playerClone, playerEdit, playerDelete,
          teamAdd, teamRemove, teamSave, teamEdit, teamDelete};
})();

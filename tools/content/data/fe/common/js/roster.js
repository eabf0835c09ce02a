// A league team's roster and lines: the roster with its ratings, the lines
// of each kind (forwards, defence, power play, penalty kill, extra attacker,
// hero, goalies, shoot-out) with a player moved into a slot or two slots
// swapped, who is dressed, jerseys and captains; Save writes the league.
// They work on the manager of the league open in season central.
const hockeyRoster = (() => {
  const screens = `
<section class="screen" id="sc-lines">
  <h2>Roster and lines</h2>
  <div class="row"><label for="ln-team">Team</label><select id="ln-team"></select></div>
  <div class="row"><label for="ln-filter">Roster</label><select id="ln-filter">
    <option value="0">Skaters</option><option value="1">Forwards</option>
    <option value="2">Defence</option><option value="3">Goalies</option></select></div>
  <table class="grid" id="ln-roster"></table>
  <div class="row"><label>Dressed</label><span class="value" id="ln-status"></span></div>
  <div class="row"><label for="ln-type">Lines</label><select id="ln-type"></select></div>
  <table class="grid" id="ln-grid"></table>
  <button data-press="ln-take" onclick="hockeyRoster.take()">Take the chosen slot's player</button>
  <button data-press="ln-swap" onclick="hockeyRoster.swap()">Swap him with the chosen slot</button>
  <button data-press="ln-clear" onclick="hockeyRoster.clear()">Empty the chosen slot</button>
  <div class="row"><label for="ln-rating">Players by</label><select id="ln-rating"></select></div>
  <table class="grid" id="ln-players"></table>
  <button data-press="ln-put" onclick="hockeyRoster.put()">Put the chosen player in the chosen slot</button>
  <div class="row"><label for="ln-dressed">Chosen player</label><select id="ln-dressed"></select></div>
  <div class="row"><label for="ln-jersey">Jersey</label><select id="ln-jersey"></select></div>
  <div class="row"><label for="ln-captain">Captaincy</label><select id="ln-captain">
    <option value="0">None</option><option value="1">Alternate</option><option value="2">Captain</option></select></div>
  <div class="row"><label>Captains</label><span class="value" id="ln-captains"></span></div>
  <table class="grid" id="ln-undressed"></table>
  <button data-press="ln-best" onclick="hockeyRoster.lines('BestLines')">The best lines</button>
  <button data-press="ln-fill" onclick="hockeyRoster.lines('AutoFillLines')">Fill the empty slots</button>
  <button data-press="ln-clear-all" onclick="hockeyRoster.lines('ClearAllLines')">Empty every line</button>
  <button data-press="ln-save" onclick="hockeyRoster.save()">Save</button>
  <button data-press="ln-back" data-back onclick="hockeyRoster.leave()">Back</button>
  <div class="note" id="ln-note"></div>
</section>`;
  document.body.insertAdjacentHTML('beforeend', screens);

  const $ = (id) => document.getElementById(id);
  const say = (text) => { $('ln-note').textContent = text || ''; };
  const grids = {};
  for (const id of ['ln-roster', 'ln-grid', 'ln-players', 'ln-undressed'])
    grids[id] = new hockeyPages.Grid($(id));

  // The line kinds: type, name, lines, the names of a line's positions.
  const kinds = [
    [1, 'Forward lines', 4, ['Left wing', 'Centre', 'Right wing']],
    [2, 'Defence pairs', 3, ['Left defence', 'Right defence']],
    [3, 'Power play, five', 2, ['Left wing', 'Centre', 'Right wing', 'Left defence', 'Right defence']],
    [4, 'Power play, four', 2, ['Forward', 'Forward', 'Left defence', 'Right defence']],
    [5, 'Penalty kill, four', 2, ['Forward', 'Forward', 'Left defence', 'Right defence']],
    [6, 'Penalty kill, three', 2, ['Forward', 'Left defence', 'Right defence']],
    [7, 'Extra attacker', 1, ['Skater']],
    [8, 'Hero line', 1, ['Left wing', 'Centre', 'Right wing', 'Left defence', 'Right defence']],
    [9, 'Goalies', 2, ['Goalie']],
    [10, 'Shoot-out', 1, ['1st', '2nd', '3rd', '4th', '5th']],
  ];
  for (const [type, name] of kinds) $('ln-type').add(new Option(name, String(type)));

  // What a refused line change says when the word table has no text for it.
  const refusals = {ChangeLineEntry: 'That player cannot go in that slot',
                    SwapLineEntry: 'Those players cannot be swapped'};
  const checks = ['A line has an empty slot', 'Not exactly 18 skaters are dressed',
                  'Not exactly 2 goalies are dressed', 'A player stands where he may not play',
                  'A goalie slot holds no goalie', 'Not exactly three captains are named', ''];

  let manager = null; // the manager of the league in central
  let back = 'central';
  let taken = null;   // the slot whose player is being moved: [type, number, position]

  const pairs = hockeyPages.pairs;
  const fill = hockeyPages.fill;
  const team = () => Number($('ln-team').value);
  const kind = () => kinds.find((k) => k[0] === Number($('ln-type').value));
  const goalies = () => (kind()[0] === 9 ? 1 : 0);

  // Runs a step; a refusal or an error shows on the page.
  async function step(what, run) {
    try {
      if (!manager) throw new Error('no league is open');
      say(await run(manager));
    } catch (e) {
      say(what + ': ' + hockeyPages.why(e));
    }
  }

  // Opens the screen for the manager of the league shown in central.
  function open(m, from) {
    manager = m;
    back = from || 'central';
    taken = null;
    $('ln-team').textContent = '';
    hockeyPages.show('sc-lines');
  }

  async function showAll() {
    await step('The roster cannot be shown', async (m) => {
      if (!$('ln-team').options.length) {
        fill($('ln-team'), await m.GetTeamList());
        const current = Number(await m.get('CurrentTeam'));
        if ([...$('ln-team').options].some((o) => Number(o.value) === current))
          $('ln-team').value = String(current);
      }
      await showRoster(m);
      await showLines(m);
      return taken ? 'Moving the player of line ' + taken[1] + ', slot ' + taken[2] : '';
    });
  }

  async function showRoster(m) {
    const filter = Number($('ln-filter').value);
    const g = grids['ln-roster'];
    await m.InitRosterGrid(filter, g);
    await m.FillRosterGrid(team(), filter, g);
    await m.RefreshRosterGrid(filter, g);
    const s = {nNumForwards: 0, nNumDefences: 0, nNumSkaters: 0, nNumGoalies: 0, nNumEmpty: 0,
               bActiveChanged: 0, bIsActive: 0, nNumForwardsDressed: 0, nNumDefencesDressed: 0,
               nNumSkatersDressed: 0, nNumGoaliesDressed: 0};
    await m.GetTeamRosterStatus(team(), s);
    const code = Number(await m.CheckLinesAreValid(team()));
    $('ln-status').textContent = s.nNumSkatersDressed + ' of ' + s.nNumSkaters + ' skaters, ' +
      s.nNumGoaliesDressed + ' of ' + s.nNumGoalies + ' goalies' +
      (code === 6 ? '; the lines are complete' : '; ' + (checks[code] || 'the lines are not complete'));
  }

  // The chosen kind's lines, a row a slot with its player, and the dressed
  // and undressed players of the kind.
  async function showLines(m) {
    const [type, , lines, positions] = kind();
    const rating = $('ln-rating');
    fill(rating, await m.GetAttributeList(goalies() ? 3 : 0));
    const players = grids['ln-players'];
    await m.InitEditLinesRosterGrid(Number(rating.value) || 0, goalies(), players);
    await m.FillEditLinesRosterGrid(team(), Number(rating.value) || 0, goalies(), players);
    await m.InitEditLinesRosterGrid(Number(rating.value) || 0, goalies(), grids['ln-undressed']);
    await m.FillEditUndressedRosterGrid(team(), Number(rating.value) || 0, goalies(), grids['ln-undressed']);
    const names = {};
    for (const g of [players, grids['ln-undressed']])
      for (let r = 0; r < g.GetRowCount(); ++r)
        names[g.GetCellText(r, 0, 1)] = g.GetCellText(r, 3, -1) + ' #' + g.GetCellText(r, 1, -1);
    const g = grids['ln-grid'];
    const keep = g.selected;
    g.ResetColumns();
    ['Line', 'Slot', 'Player'].forEach((h, c) => g.SetColumn(c, h));
    g.ClearRows();
    let row = 0;
    for (let n = 1; n <= lines; ++n)
      for (let p = 1; p <= positions.length; ++p) {
        // Goalies: the order is the line number, the position is 1.
        const entry = Number(await m.LineEntry(team(), type, n, p));
        g.SetCell(row, 0, type === 9 ? 'Goalie ' + n : 'Line ' + n, -1);
        g.SetCell(row, 0, type + ':' + n + ':' + p, 1);
        g.SetCell(row, 1, positions[p - 1], -1);
        g.SetCell(row, 2, entry < 0 ? '-' : names[String(entry)] || 'player ' + entry, -1);
        g.SetCell(row, 2, String(entry), 1);
        ++row;
      }
    if (keep >= 0 && keep < row) g.selected = keep;
    await showCaptains(m);
  }

  // The chosen player's dressed state, jersey and captaincy.
  async function showPlayer(m) {
    const id = grids['ln-players'].chosen(0) ?? grids['ln-undressed'].chosen(0);
    if (id === null) return;
    fill($('ln-dressed'), await m.GetIsDressedList(team(), Number(id)));
    fill($('ln-jersey'), await m.GetAvailableJerseyNumberList(team(), Number(id)));
    const info = {nPlayerID: -1, sPosition: '', nDressed: 0, nJersey: 0, nCaptaincy: 0};
    await m.GetPlayerRosterInfo(team(), Number(id), info);
    $('ln-dressed').value = info.nDressed ? '1' : '0';
    $('ln-jersey').value = String(info.nJersey);
    $('ln-captain').value = String(info.nCaptaincy);
    await showCaptains(m, id);
  }
  async function showCaptains(m, id) {
    const chosen = id ?? grids['ln-players'].chosen(0);
    const list = chosen === null ? '' : await m.GetCaptaincyList(team(), Number(chosen));
    $('ln-captains').textContent = pairs(list).map(([, t]) => t).join(', ');
  }
  grids['ln-players'].onchoose = () => {
    grids['ln-undressed'].selected = -1;
    grids['ln-undressed'].draw();
    step('The player cannot be shown', async (m) => { await showPlayer(m); return ''; });
  };
  grids['ln-undressed'].onchoose = () => {
    grids['ln-players'].selected = -1;
    grids['ln-players'].draw();
    step('The player cannot be shown', async (m) => { await showPlayer(m); return ''; });
  };

  const slot = (row) => grids['ln-grid'].GetCellText(row, 0, 1).split(':').map(Number);
  const chosenSlot = () => {
    const row = grids['ln-grid'].selected;
    return row < 0 ? null : slot(row);
  };

  // A line change the manager may refuse: its error text, else done.
  async function change(m, member, ...args) {
    const refused = await m[member](team(), ...args);
    await showRoster(m);
    await showLines(m);
    return refused === null || refused === undefined ? '' : String(refused) || refusals[member];
  }

  function take() {
    return step('The player cannot be taken', async () => {
      taken = chosenSlot();
      if (!taken) return 'Choose a slot first';
      return 'Moving the player of line ' + taken[1] + ', slot ' + taken[2] + ': choose where';
    });
  }

  function swap() {
    return step('The players cannot be swapped', async (m) => {
      const to = chosenSlot();
      if (!taken) return 'Take a slot\'s player first';
      if (!to) return 'Choose a slot first';
      const from = taken;
      taken = null;
      return (await change(m, 'SwapLineEntry', ...from, ...to)) || 'Swapped';
    });
  }

  function put() {
    return step('The player cannot be put in the line', async (m) => {
      const to = chosenSlot();
      const id = grids['ln-players'].chosen(0);
      if (!to) return 'Choose a slot first';
      if (id === null) return 'Choose a dressed player first';
      return (await change(m, 'ChangeLineEntry', ...to, Number(id))) || 'Done';
    });
  }

  function clear() {
    return step('The slot cannot be emptied', async (m) => {
      const at = chosenSlot();
      if (!at) return 'Choose a slot first';
      return (await change(m, 'ClearLineEntry', ...at)) || 'Emptied';
    });
  }

  function lines(member) {
    return step('The lines cannot be made', async (m) => {
      await m[member](team());
      await showRoster(m);
      await showLines(m);
      return 'Done';
    });
  }

  // The chosen player's settings as the person picks them.
  const players = () => grids['ln-players'].chosen(0) ?? grids['ln-undressed'].chosen(0);
  const player = (member, id) => $(id).addEventListener('change', () => {
    const value = Number($(id).value);
    step('The player cannot be changed', async (m) => {
      const chosen = players();
      if (chosen === null) return 'Choose a player first';
      await m[member](team(), Number(chosen), value);
      await showRoster(m);
      await showLines(m);
      return 'Done';
    });
  });
  player('EditLinesSetDressed', 'ln-dressed');
  player('EditLinesSetJerseyNumber', 'ln-jersey');
  player('EditLinesSetCaptaincy', 'ln-captain');

  function save() {
    return step('The league cannot be saved', async (m) => {
      await m.Save();
      return 'Saved';
    });
  }

  function leave() {
    taken = null;
    manager = null;
    hockeyPages.show(back);
  }

  for (const id of ['ln-team', 'ln-type'])
    $(id).addEventListener('change', () => { taken = null; showAll(); });
  $('ln-filter').addEventListener('change', () => step('The roster cannot be shown', async (m) => { await showRoster(m); return ''; }));
  $('ln-rating').addEventListener('change', () => step('The players cannot be shown', async (m) => { await showLines(m); return ''; }));
  $('sc-lines').onshow = () => showAll();

  return {open, take, swap, put, clear, lines, save, leave};
})();

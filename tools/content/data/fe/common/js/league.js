// The leagues' screens: the saved leagues of a kind (open, delete), a new
// league's creation and season central (the calendar and its simulation,
// standings, leaders, schedule with results and box scores, news and the
// ticker, playoffs, awards and the league's events). They reach the league
// server's objects by member name and show a refused call's error text.
const hockeyLeague = (() => {
  const screens = `
<section class="screen" id="leagues">
  <h2>Leagues</h2>
  <div class="row"><label for="lg-kind">League kind</label><select id="lg-kind"></select></div>
  <h3 id="lg-label"></h3>
  <table class="grid" id="lg-grid"></table>
  <button data-press="lg-open" onclick="hockeyLeague.open()">Open the chosen league</button>
  <button data-press="lg-create" id="lg-create" onclick="hockeyPages.show('league-create')">Create a league</button>
  <button data-press="lg-delete" onclick="hockeyLeague.remove()">Delete the chosen league</button>
  <button data-press="lg-back" data-back onclick="hockeyLeague.leaveLeagues()">Back</button>
  <div class="note" id="lg-note"></div>
</section>

<section class="screen" id="league-create">
  <h2>Create a league</h2>
  <div class="row"><label for="lc-name">Name</label><input id="lc-name" maxlength="40"></div>
  <div class="row"><label for="lc-level">Difficulty</label><select id="lc-level" data-rule="Level" data-list="GetSkillLevelList"></select></div>
  <div class="row"><label for="lc-clock">Period length</label><select id="lc-clock" data-rule="ClockSpeed">
    <option value="5">5 minutes</option><option value="10">10 minutes</option>
    <option value="15">15 minutes</option><option value="20">20 minutes</option></select></div>
  <div class="row"><label for="lc-length">Season length</label><select id="lc-length" data-rule="SeasonLength" data-list="GetSeasonLengthList"></select></div>
  <div class="row"><label for="lc-playoffs">Playoff series</label><select id="lc-playoffs" data-rule="PlayoffFormat" data-list="GetPlayoffFormatList"></select></div>
  <div class="row"><label for="lc-tiebreak">Tie-breaker</label><select id="lc-tiebreak" data-rule="TieBreak" data-list="GetTieBreakList"></select></div>
  <div class="row"><label for="lc-otloss">Overtime loss</label><select id="lc-otloss" data-rule="OTLoss" data-list="GetOTLossList"></select></div>
  <div class="row"><label for="lc-minor">Minor penalties</label><select id="lc-minor" data-rule="MinorPenalty" data-list="GetMinorPenaltyList"></select></div>
  <div class="row"><label for="lc-trading">Computer teams trade</label><select id="lc-trading" data-rule="CPUTrading">
    <option value="0">No</option><option value="1">Yes</option></select></div>
  <div class="row"><label for="lc-sim">Simulation</label><select id="lc-sim" data-rule="SimLevel" data-list="GetSimLevelList"></select></div>
  <div class="row" id="lc-num-row"><label for="lc-num">Teams</label><select id="lc-num" data-rule="NumTeams" data-list="GetNumTournamentTeamsList"></select></div>
  <div class="row"><label for="lc-slot">League place</label><select id="lc-slot"></select></div>
  <table class="grid" id="lc-teams"></table>
  <button data-press="lc-put" onclick="hockeyLeague.putTeam()">Put the chosen team in that place</button>
  <div class="row"><label for="lc-person">A person plays</label><select id="lc-person"></select></div>
  <div class="row"><label>People's teams</label><span class="value" id="lc-people"></span></div>
  <div class="row"><label for="lc-custom">A custom team</label><select id="lc-custom"></select></div>
  <div class="row"><label for="lc-replaced">In place of</label><select id="lc-replaced"></select></div>
  <table class="grid" id="lc-humans"></table>
  <button data-press="lc-create" onclick="hockeyLeague.create()">Create the league</button>
  <button data-press="lc-back" data-back onclick="hockeyLeague.leaveCreate()">Back</button>
  <div class="note" id="lc-note"></div>
</section>

<section class="screen" id="central">
  <h2 id="sc-title">Season central</h2>
  <div class="row"><label>Today</label><span class="value" id="sc-date"></span></div>
  <div class="row"><label>Next game</label><span class="value" id="sc-next"></span></div>
  <div class="row"><label>Season</label><span class="value" id="sc-status"></span></div>
  <div class="ticker" id="sc-ticker"></div>
  <div class="row"><label for="sc-days">Simulate</label><select id="sc-days">
    <option value="1">one day</option><option value="3">three days</option>
    <option value="7">a week</option><option value="30">a month</option>
    <option value="end">to the end of the regular season</option>
    <option value="game">to your team's next game</option>
    <option value="next">to the next season's first day</option></select></div>
  <div class="row"><label for="sc-events">At a league event</label><select id="sc-events">
    <option value="stop">stop and tell me</option>
    <option value="go">go on, the staff answering</option></select></div>
  <button data-press="sc-sim" onclick="hockeyLeague.simulate()">Simulate</button>
  <div class="row"><label for="sc-to-month">Simulate to</label>
    <span><select id="sc-to-month"></select><select id="sc-to-day"></select></span></div>
  <button data-press="sc-sim-to" onclick="hockeyLeague.simulateTo()">Simulate to that date</button>
  <button data-press="sc-next-game" onclick="hockeyLeague.simNextGame()">Simulate the next game</button>
  <button data-press="sc-round" onclick="hockeyLeague.simRound()">Simulate the playoff round</button>
  <button data-press="sc-stop" onclick="hockeyLeague.simStop()">Stop</button>
  <div class="row"><label>Simulated to</label><span class="value" id="sc-progress"></span></div>
  <button data-press="sc-lines" onclick="hockeyRoster.open(hockeyLeague.manager(), 'central')">Roster and lines</button>
  <button data-press="sc-trades" onclick="hockeyTrades.open(hockeyLeague.manager(), 'central')">Trades and free agents</button>
  <button data-press="sc-standings" onclick="hockeyPages.show('sc-standings')">Standings</button>
  <button data-press="sc-leaders" onclick="hockeyPages.show('sc-leaders')">Scoring leaders</button>
  <button data-press="sc-schedule" onclick="hockeyPages.show('sc-schedule')">Schedule and results</button>
  <button data-press="sc-news" onclick="hockeyPages.show('sc-news')">News</button>
  <button data-press="sc-playoffs" onclick="hockeyPages.show('sc-playoffs')">Playoffs</button>
  <button data-press="sc-awards" onclick="hockeyPages.show('sc-awards')">Awards</button>
  <button data-press="sc-team" onclick="hockeyPages.show('sc-team')">Team and strategies</button>
  <button data-press="sc-stats" onclick="hockeyPages.show('sc-stats')">Statistics</button>
  <button data-press="sc-back" data-back onclick="hockeyLeague.leaveCentral()">Back</button>
  <div class="note" id="sc-note"></div>
  <div class="ticker" id="sc-log"></div>
  <div class="dialog" id="sc-dialog" hidden>
    <div id="sc-dialog-text"></div>
    <button data-press="sc-accept" id="sc-accept" onclick="hockeyLeague.answerTrade(true)">Accept the trade</button>
    <button data-press="sc-reject" id="sc-reject" onclick="hockeyLeague.answerTrade(false)">Turn the trade down</button>
    <button data-press="sc-draft" id="sc-draft" onclick="hockeyPages.show('gm-draft')">Go to the rookie draft</button>
    <button data-press="sc-continue" onclick="hockeyLeague.simContinue()">Simulate on</button>
    <button data-press="sc-ok" onclick="hockeyLeague.closeDialog()">OK</button>
  </div>
</section>

<section class="screen" id="sc-standings">
  <h2>Standings</h2>
  <div class="row"><label for="st-view">Standings</label><select id="st-view">
    <option value="conf">By conference</option><option value="league">The whole league</option></select></div>
  <div class="row"><label for="st-conf">Conference</label><select id="st-conf"></select></div>
  <div class="row"><label for="st-part">Part of the league</label><select id="st-part"></select></div>
  <table class="grid" id="st-grid"></table>
  <button data-press="st-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="st-note"></div>
</section>

<section class="screen" id="sc-leaders">
  <h2>Scoring leaders</h2>
  <table class="grid" id="ld-grid"></table>
  <button data-press="ld-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="ld-note"></div>
</section>

<section class="screen" id="sc-schedule">
  <h2>Schedule and results</h2>
  <div class="row"><label for="sd-team">Team</label><select id="sd-team"></select></div>
  <div class="row"><label for="sd-month">Month</label><select id="sd-month"></select></div>
  <table class="grid" id="sd-grid"></table>
  <button data-press="sd-day" onclick="hockeyLeague.dayResults()">The chosen day's results</button>
  <table class="grid" id="sd-day-grid"></table>
  <button data-press="sd-box" onclick="hockeyLeague.boxScore()">The chosen game's box score</button>
  <button data-press="sd-last" onclick="hockeyLeague.lastBoxScore()">The team's last game's box score</button>
  <table class="grid" id="sd-box-grid"></table>
  <button data-press="sd-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="sd-note"></div>
</section>

<section class="screen" id="sc-news">
  <h2>News</h2>
  <table class="grid" id="nw-grid"></table>
  <button data-press="nw-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="nw-note"></div>
</section>

<section class="screen" id="sc-playoffs">
  <h2>Playoffs</h2>
  <table class="grid" id="po-grid"></table>
  <div class="row"><label>Champion</label><span class="value" id="po-winner"></span></div>
  <button data-press="po-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="po-note"></div>
</section>

<section class="screen" id="sc-awards">
  <h2>Awards</h2>
  <div class="row"><label for="aw-award">Award</label><select id="aw-award"></select></div>
  <table class="grid" id="aw-grid"></table>
  <button data-press="aw-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="aw-note"></div>
</section>`;
  document.body.insertAdjacentHTML('beforeend', screens);

  const $ = (id) => document.getElementById(id);
  const root = hockeyPages.root;
  const why = hockeyPages.why;
  const say = (note, text) => { $(note).textContent = text; };

  // The kinds a person keeps on this machine (the franchise has its own pages).
  const kinds = [[3, 'Season'], [4, 'Playoffs'], [5, 'Tournament'], [8, 'Elite league'],
                 [9, 'Liiga'], [10, 'Group league']];
  for (const [value, text] of kinds) $('lg-kind').add(new Option(text, String(value)));

  const grids = {};
  for (const id of ['lg-grid', 'lc-teams', 'lc-humans', 'st-grid', 'ld-grid', 'sd-grid', 'sd-day-grid',
                    'sd-box-grid', 'nw-grid', 'po-grid', 'aw-grid'])
    grids[id] = new hockeyPages.Grid($(id));

  // A grid the page fills itself: headers, then rows of cells with a hidden
  // value in the first.
  const table = (id, headers, rows) => {
    const g = grids[id];
    g.ResetColumns();
    headers.forEach((h, c) => g.SetColumn(c, h));
    g.ClearRows();
    rows.forEach((cells, r) => cells.forEach((cell, c) => {
      const [shown, hidden] = Array.isArray(cell) ? cell : [cell, ''];
      g.SetCell(r, c, shown, -1);
      g.SetCell(r, c, hidden, 1);
    }));
  };

  const pairs = hockeyPages.pairs;
  const fill = hockeyPages.fill;

  // The program writes only the properties a page object already has: each
  // one is made with every property the member writes, -1 or empty standing
  // for "not written".
  const many = (n, make) => Array.from({length: n}, make);
  const unset = (n) => many(n, () => -1);

  // The program's news texts carry markup for a page's HTML: shown here as
  // plain text, line breaks as separators.
  const plain = (text, br) => String(text || '').replace(/<BR>/gi, br).replace(/&nbsp;?/gi, ' ')
    .replace(/ {2,}/g, ' ').trim();

  const server = () => root.get('LeagueServerInterface');
  const kind = () => Number($('lg-kind').value);

  // ---- the saved leagues ----
  async function showLeagues() {
    try {
      const s = await server();
      // The list's title is the server's; a kind it names none for keeps the kind's name.
      const label = String((await s.GetLeagueGridLabel(kind(), 0)) || '');
      $('lg-label').textContent = hockey.code() === 1 || !label ? $('lg-kind').selectedOptions[0].text
                                                                : label;
      $('lg-create').hidden = !Number(await s.CanCreateLeague());
      await s.InitLocalLeagueGrid(grids['lg-grid'], kind());
      say('lg-note', grids['lg-grid'].GetRowCount() ? '' : 'No saved league of this kind');
    } catch (e) {
      say('lg-note', 'The leagues cannot be listed: ' + why(e));
    }
  }
  $('lg-kind').addEventListener('change', () => showLeagues());

  let league = null;  // the league object being worked in
  let manager = null; // its season-central manager

  // The league chosen in the list, as the server reads it from the list.
  async function chosenLeague(s) {
    const id = String((await s.GetLocalSelectedLeagueID()) || '');
    if (!id) say('lg-note', 'Choose a league first');
    return id;
  }

  async function open() {
    try {
      const s = await server();
      const id = await chosenLeague(s);
      if (!id) return;
      await s.LoadLeagueInternal(kind(), id);
      await enter(s);
    } catch (e) {
      say('lg-note', 'The league cannot be opened: ' + why(e));
    }
  }

  async function remove() {
    try {
      const s = await server();
      const id = await chosenLeague(s);
      if (!id) return;
      await s.DeleteLeagueInternal(kind(), id);
      say('lg-note', 'Deleted ' + id);
    } catch (e) {
      say('lg-note', 'The league cannot be deleted: ' + why(e));
    }
  }

  // ---- creation ----
  // Leaving the list lets the server's hold on its grid go.
  async function leaveLeagues() {
    try {
      await (await server()).ShutdownLocalLeagueGrid();
    } catch (e) {
      say('lg-note', why(e));
    }
    hockeyPages.show('menu');
  }

  let creation = null;
  let teamNames = {};

  async function showCreate() {
    try {
      const s = await server();
      await s.CreateLeagueInternal(kind());
      league = await s.get('LeagueDispatch');
      creation = league ? await league.get('CreateInterface') : null;
      if (!creation) throw new Error('this kind of league cannot be created');
      await creation.EnterCreate(0);
      for (const c of document.querySelectorAll('#league-create [data-list]'))
        fill(c, await creation[c.dataset.list]());
      await showCreation();
      await creation.InitTeamsGrid(grids['lc-teams']);
      await creation.FillTeamsGrid(grids['lc-teams']);
      await creation.RefreshTeamsGrid(grids['lc-teams']);
      await creation.InitTeamsGrid(grids['lc-humans']);
      await showPeople();
      say('lc-note', '');
    } catch (e) {
      creation = null;
      say('lc-note', 'A league cannot be created: ' + why(e));
    }
  }

  // The teams people play, as the creation counts and lists them.
  async function showPeople() {
    $('lc-people').textContent = String(await creation.get('NumHumanTeams'));
    await creation.FillHumanControlledTeamsGrid(grids['lc-humans']);
  }

  // A team chosen in the list: its rating as the creation reckons it.
  grids['lc-teams'].onchoose = async () => {
    try {
      if (!creation) return;
      const record = {nOverallRating: -1};
      await creation.GetTeamRecord(Number(grids['lc-teams'].chosen(0)), record);
      say('lc-note', record.nOverallRating < 0 ? '' : 'Overall rating ' + record.nOverallRating);
    } catch (e) {
      say('lc-note', 'The team cannot be rated: ' + why(e));
    }
  };

  // The creation as the object holds it: rules, name, places and teams.
  async function showCreation() {
    const c = creation;
    // Only a tournament's number of teams is chosen.
    $('lc-num-row').hidden = kind() !== 5;
    $('lc-name').value = String((await c.get('LeagueName')) || '');
    for (const s of document.querySelectorAll('#league-create [data-rule]'))
      s.value = String(await c.get(s.dataset.rule));
    teamNames = {};
    for (const [v, t] of pairs(await c.GetTeamList())) teamNames[v] = t;
    // The places: each division's slots (conferences' divisions counted through).
    const slot = $('lc-slot');
    const keep = slot.value;
    slot.textContent = '';
    // Playoffs and tournaments place teams by conference or pool; the
    // European leagues have one group.
    const k = kind();
    const member = k === 4 || k === 5 ? 'ConferenceNames' : k >= 8 ? '' : 'DivisionNames';
    const divisions = member ? String((await c.get(member)) || '').split(',') : [''];
    if (divisions.length > 1 && divisions[divisions.length - 1] === '') divisions.pop();
    for (let d = 0; d < divisions.length; ++d) {
      const slots = Number(await c.get('NumSlotsInDivision', d)) || 0;
      for (let s = 0; s < slots; ++s) {
        const team = await c.get('TeamInSlot', d, s);
        slot.add(new Option((divisions[d] || 'Group ' + (d + 1)) + ', place ' + (s + 1) + ': ' +
                            (teamNames[team] || String(team)), d + ':' + s));
      }
    }
    if ([...slot.options].some((o) => o.value === keep)) slot.value = keep;
    const person = $('lc-person');
    person.textContent = '';
    person.add(new Option('Nobody', '-1'));
    let played = '-1';
    for (const [v, t] of Object.entries(teamNames)) {
      person.add(new Option(t, v));
      if (Number(await c.get('HumanControlled', Number(v)))) played = v;
    }
    person.value = played;
    // A custom team (made on the Create a team page) takes the place of a
    // league team: both chosen by their index in the creation's lists.
    const custom = $('lc-custom'), replaced = $('lc-replaced');
    custom.textContent = '';
    custom.add(new Option('None', '-1'));
    pairs(await c.GetLeagueTeamList(5)).forEach(([, t], i) => custom.add(new Option(t, String(i))));
    custom.value = String(await c.get('CustomTeamIndex'));
    if (custom.selectedIndex < 0) custom.value = '-1';
    replaced.textContent = '';
    pairs(await c.GetOriginTeamList()).forEach(([, t], i) => replaced.add(new Option(t, String(i))));
    replaced.value = String(await c.get('ReplacedTeamIndex'));
    if (replaced.selectedIndex < 0 && replaced.options.length) replaced.selectedIndex = 0;
  }

  async function changeCreation(step) {
    try {
      if (!creation) throw new Error('no league is being created');
      await step(creation);
      await showCreation();
      say('lc-note', '');
    } catch (e) {
      say('lc-note', 'The league cannot be changed: ' + why(e));
    }
  }
  for (const s of document.querySelectorAll('#league-create [data-rule]'))
    s.addEventListener('change', () => {
      const v = Number(s.value);
      changeCreation((c) => c.put(s.dataset.rule, v));
    });
  $('lc-name').addEventListener('change', () => {
    const v = $('lc-name').value;
    changeCreation((c) => c.put('LeagueName', v));
  });
  // One person's team: every other team goes back to the computer.
  $('lc-person').addEventListener('change', () => {
    const team = Number($('lc-person').value);
    changeCreation(async (c) => {
      for (const v of Object.keys(teamNames)) await c.put('HumanControlled', Number(v), 0);
      if (team >= 0) await c.put('HumanControlled', team, 1);
      await showPeople();
    });
  });

  for (const id of ['lc-custom', 'lc-replaced'])
    $(id).addEventListener('change', () => {
      const custom = Number($('lc-custom').value);
      const replaced = Number($('lc-replaced').value);
      changeCreation(async (c) => {
        // No custom team: no place is taken.
        await c.put('CustomTeamIndex', custom);
        await c.put('ReplacedTeamIndex', custom < 0 ? -1 : replaced);
      });
    });

  function putTeam() {
    const team = grids['lc-teams'].chosen(0);
    if (team === null) { say('lc-note', 'Choose a team first'); return Promise.resolve(); }
    const [d, s] = $('lc-slot').value.split(':').map(Number);
    let moved = false;
    return changeCreation(async (c) => {
      // A team of the league already changes places with the place's team.
      moved = Number(await c.IsTeamInLeague(Number(team))) === 1;
      await c.put('TeamInSlot', d, s, Number(team));
    }).then(() => {
      if (moved && !$('lc-note').textContent)
        say('lc-note', 'The team was in the league already: the two teams changed places');
    });
  }

  async function create() {
    try {
      if (!creation) throw new Error('no league is being created');
      const name = String((await creation.get('LeagueName')) || '');
      if (!name.trim()) { say('lc-note', 'The league needs a name'); return; }
      if (Number(await creation.IsLeagueNameExist(name))) {
        say('lc-note', 'A league of that name is saved already');
        return;
      }
      say('lc-note', 'Creating the league...');
      await creation.CreateLeague();
      await creation.SaveCreatedLeague();
      await creation.ExitCreate();
      creation = null;
      const s = await server();
      // The new league is the holder's: loading it only makes it current.
      await s.LoadLeagueInternal(kind(), name);
      await enter(s);
    } catch (e) {
      say('lc-note', 'The league cannot be created: ' + why(e));
    }
  }

  async function leaveCreate() {
    try {
      if (creation && Number(await creation.IsInCreate())) await creation.ExitCreate();
    } catch (e) {
      say('lg-note', why(e));
    }
    creation = null;
    hockeyPages.show('leagues');
  }

  // ---- season central ----
  let names = {};       // team id -> short name
  let simulating = false;
  let home = 'leagues'; // the screen central's Back returns to
  // A simulation to the next season's first day, which the new season
  // year's event ends.
  let goal = false;
  const central = $('central');

  async function enter(s) {
    league = await s.get('LeagueDispatch');
    manager = league ? await league.get('ManagerInterface') : null;
    if (!manager) throw new Error('the league has no season central');
    await manager.EnterCentral();
    forget();
    // The server says which kind of league is open now.
    const type = Number(await s.get('leagueType'));
    const named = kinds.find(([k]) => k === type);
    $('sc-title').textContent = named ? named[1] + ': season central' : 'Season central';
    simulating = false;
    goal = false;
    home = 'leagues';
    hockeyPages.show('central');
  }

  // A franchise's central: its office has entered it already. Back from
  // the office (the rookie draft's page), it is as it was left: a stopped
  // simulation goes on from its dialog.
  function enterFranchise(m) {
    if (manager !== m) {
      manager = m;
      forget();
      $('sc-title').textContent = 'Franchise: season central';
      simulating = false;
      goal = false;
      $('sc-dialog').hidden = true;
    }
    home = 'gm';
    hockeyPages.show('central');
  }

  // The lists another league filled are filled again for this one.
  const forget = () => {
    for (const id of ['st-conf', 'st-part', 'sd-team', 'tm-team', 'ss-team', 'ss-mode'])
      $(id).textContent = '';
    $('st-view').value = 'conf';
  };

  const need = () => {
    if (!manager) throw new Error('no league is open');
    return manager;
  };

  async function showCentral() {
    // The ticker may greet a league just created or loaded on the note.
    if (!simulating) say('sc-note', '');
    try {
      const m = need();
      names = {};
      for (const [v, t] of pairs(await m.GetTeamList())) names[v] = t;
      $('sc-date').textContent = String(await m.GetDateFromDateIndex(0));
      if (!simulating) $('sc-progress').textContent = $('sc-date').textContent;
      const toMonth = $('sc-to-month');
      if (!toMonth.options.length) {
        // The calendar's months are 0-11; the members take 1-12.
        for (const [v, t] of pairs(await m.GetCalendarMonthList()))
          toMonth.add(new Option(t, String(Number(v) + 1)));
        for (let d = 1; d <= 31; ++d) $('sc-to-day').add(new Option(String(d), String(d)));
        toMonth.value = String(await m.get('CurrentMonth'));
        $('sc-to-day').value = String(await m.get('CurrentDay'));
      }
      const game = {HomeTeamID: -1, AwayTeamID: -1};
      await m.GetNextGame(game);
      $('sc-next').textContent = game.HomeTeamID < 0 ? 'none today' :
        (names[game.AwayTeamID] || game.AwayTeamID) + ' at ' + (names[game.HomeTeamID] || game.HomeTeamID) +
        (Number(await m.IsValidNextGame()) ? '' : ', played') +
        (Number(await m.IsOnlineNextGame()) ? ', to be played online' : '');
      $('sc-status').textContent = await seasonStatus(m);
      const ticker = {NumItems: 8, aItem: many(8, () => ({Text: ''}))};
      await m.GetTicker(ticker);
      // The ticker's sequence comes round to its items again: each once here.
      $('sc-ticker').textContent = [...new Set(ticker.aItem.slice(0, ticker.NumItems)
        .map((i) => plain(i.Text, ': ')))].join(' | ');
    } catch (e) {
      say('sc-note', 'Season central cannot be shown: ' + why(e));
    }
  }

  // Where the season stands: its part, the round of the playoffs, whether
  // the person's team plays today, and for an online league who holds it.
  async function seasonStatus(m) {
    const parts = [];
    if (Number(await m.IsScheduleComplete()) && Number(await m.IsPostSeasonComplete()))
      parts.push('the season is complete');
    else if (Number(await m.IsInPlayoffs())) {
      const round = Number(await m.GetPlayoffRound());
      parts.push(hockey.code() === 1 ? 'playoffs' : 'playoffs, round ' + round);
    } else {
      parts.push('regular season');
    }
    const people = Number(await m.get('NumHumanTeams'));
    parts.push(people ? people + " people's teams" : 'every team played by the computer');
    if (people) parts.push(Number(await m.HasUserGame()) ? 'a game of yours today' : 'no game of yours today');
    if (Number(await m.isOnline())) {
      const role = Number(await m.IsCommissioner()) ? 'online, you are the commissioner' : 'online, joined';
      parts.push(role + (Number(await m.AreAllTeamsCheckedIn()) ? '' : ', some teams checked out'));
    }
    return parts.join('; ');
  }

  // A running simulation holds the screen unsettled until it ends; the
  // day it has reached shows each second meanwhile.
  let polling = null;
  const running = (on) => {
    simulating = on;
    if (on) delete central.dataset.settled;
    else central.dataset.settled = '';
    if (on && !polling) polling = setInterval(poll, 1000);
    if (!on && polling) { clearInterval(polling); polling = null; }
  };
  async function poll() {
    try {
      if (manager) $('sc-progress').textContent = String(await manager.GetDateFromDateIndex(0));
      hockeyPages.progress();
    } catch (e) {
      $('sc-progress').textContent = why(e);
    }
  }

  // The league's events as they came, the latest last.
  const logged = [];
  function log(text) {
    logged.push($('sc-progress').textContent ? $('sc-progress').textContent + ': ' + text : text);
    while (logged.length > 12) logged.shift();
    $('sc-log').textContent = logged.join(' | ');
  }

  async function startSim(what, start) {
    if (simulating) { say('sc-note', 'A simulation is running: stop it first'); return; }
    try {
      running(true);
      say('sc-note', 'Simulating ' + what + '...');
      const refused = await start(need());
      if (refused) { running(false); say('sc-note', refused); }
    } catch (e) {
      running(false);
      say('sc-note', 'The league cannot be simulated: ' + why(e));
    }
  }

  const whats = {end: 'to the end of the regular season', game: "to your team's next game",
                 next: "to the next season's first day"};
  function simulate() {
    const days = $('sc-days').value;
    return startSim(whats[days] || days + ' day(s)', async (m) => {
      const today = Number(await m.GetCurrentDateIndex());
      let target = today + Number(days);
      if (days === 'end') {
        target = Number(await m.GetFinalDateIndex());
        if (target < 0) return 'The regular season is over';
      }
      if (days === 'game') return simToNextGame(m);
      if (days === 'next') {
        // Far past the season's last day: the new season year stops it.
        goal = true;
        await m.SimToDate(await seasonYear(m) + 2, 1, 1);
        return '';
      }
      await m.SimToDateIndex(target);
      return '';
    });
  }

  // To the day of the current team's next game, found in the calendar.
  async function simToNextGame(m) {
    const team = Number(await m.get('CurrentTeam'));
    const game = Number(await m.GetLastGameID());
    if (team < 0 || game < 0) return 'Your team has no game to come';
    let year = Number(await m.get('CurrentYear')), month = Number(await m.get('CurrentMonth'));
    for (let i = 0; i < 12; ++i) {
      const entries = calendar();
      await m.GetCalendarEntries(team, year, month, entries);
      const day = entries.aCalendarEntry.findIndex((e) => e.nGameID === game);
      if (day >= 0) {
        await m.SimToDate(year, month, day + 1);
        return '';
      }
      if (++month > 12) { month = 1; ++year; }
    }
    return 'Your team\'s next game is not in the calendar';
  }

  // A date of the season (October to September) by month and day.
  function simulateTo() {
    const month = Number($('sc-to-month').value), day = Number($('sc-to-day').value);
    return startSim('to ' + $('sc-to-month').selectedOptions[0].text + ' ' + day, async (m) => {
      const y = await seasonYear(m);
      await m.SimToDate(month >= 10 ? y : y + 1, month, day);
      return '';
    });
  }

  function simRound() {
    return startSim('the playoff round', async (m) => {
      await m.SimRound();
      if (hockey.code() !== 1) return '';
      return Number(await m.IsPostSeasonComplete()) ? 'The playoffs are over' : 'The playoffs have not begun';
    });
  }

  async function simNextGame() {
    if (simulating) { say('sc-note', 'A simulation is running: stop it first'); return; }
    try {
      const m = need();
      const game = {HomeTeamID: -1, AwayTeamID: -1};
      await m.GetNextGame(game);
      if (game.HomeTeamID < 0) { say('sc-note', 'Your team has no game today'); return; }
      await m.SimNextGame();
      await showCentral();
      say('sc-note', 'The game was simulated');
    } catch (e) {
      say('sc-note', 'The game cannot be simulated: ' + why(e));
    }
  }

  async function simStop() {
    try {
      await need().SimStop();
      goal = false;
      running(false);
      await showCentral();
      say('sc-note', 'Stopped');
    } catch (e) {
      say('sc-note', 'The simulation cannot stop: ' + why(e));
    }
  }

  async function simContinue() {
    if (simulating) { say('sc-note', 'A simulation is running: stop it first'); return; }
    closeDialog();
    try {
      running(true);
      say('sc-note', 'Simulating...');
      await need().SimContinue();
    } catch (e) {
      running(false);
      say('sc-note', 'The simulation cannot go on: ' + why(e));
    }
  }

  async function leaveCentral() {
    try {
      if (manager) {
        if (simulating) await manager.SimStop();
        // A franchise's office leaves central with the office.
        if (home !== 'gm' && Number(await manager.IsInCentral())) await manager.ExitCentral();
      }
    } catch (e) {
      say('lg-note', why(e));
    }
    running(false);
    goal = false;
    manager = null;
    $('sc-dialog').hidden = true;
    hockeyPages.show(home);
  }

  // A league event's dialog; a trade offer also shows what is offered, the
  // rookie draft the way to its page.
  function dialog(text, trade, draft) {
    running(false);
    $('sc-dialog-text').textContent = text;
    $('sc-accept').hidden = $('sc-reject').hidden = !trade;
    $('sc-draft').hidden = !draft;
    $('sc-dialog').hidden = false;
    showCentral();
  }
  function closeDialog() { $('sc-dialog').hidden = true; }

  async function tradeOffer() {
    const item = () => ({IsDraftPick: -1, PlayerID: -1, DraftRound: -1, DraftTeamID: -1});
    const offer = {TradeSide: many(2, () => ({TeamID: -1, Player: many(3, item)}))};
    try {
      await need().GetTradeOffered(offer);
      const side = (s) => (names[s.TeamID] || s.TeamID) + ' gives ' +
        s.Player.filter((p) => p.IsDraftPick >= 0)
          .map((p) => (p.IsDraftPick ? 'a round ' + p.DraftRound + ' draft pick' : 'player ' + p.PlayerID))
          .join(', ');
      dialog('A trade is offered: ' + offer.TradeSide.map(side).join('; '), true);
    } catch (e) {
      dialog('A trade is offered, but it cannot be read: ' + why(e), true);
    }
  }

  async function answerTrade(accept) {
    try {
      const m = need();
      const team = Number(await m.get('CurrentTeam'));
      await m[accept ? 'AcceptTradePending' : 'RejectTradePending'](team);
      closeDialog();
      say('sc-note', accept ? 'Trade accepted' : 'Trade turned down');
    } catch (e) {
      say('sc-note', 'The trade cannot be answered: ' + why(e));
    }
  }

  // ---- the central's views ----
  async function view(note, show) {
    try {
      await show(need());
      say(note, '');
    } catch (e) {
      say(note, 'This cannot be shown: ' + why(e));
    }
  }

  function showStandings() {
    return view('st-note', async (m) => {
      const conf = $('st-conf');
      if (!conf.options.length) {
        fill(conf, await m.GetConfDivList(0));
        if (!conf.options.length) conf.add(new Option('All', '0'));
      }
      // The parts of the league a whole-league table can show (none in a
      // league of one group).
      const part = $('st-part');
      if (!part.options.length) {
        fill(part, await m.GetLeagueViewList());
        if (!part.options.length) part.add(new Option('All', '0'));
        // A league without conferences has only the whole table.
        if (!Number(await m.IsZRV())) $('st-view').value = 'league';
      }
      const g = grids['st-grid'];
      if ($('st-view').value === 'league') {
        await m.InitTeamStandingsGrid(g);
        await m.FillTeamStandingsGrid(Number(part.value), g);
        await m.RefreshTeamStandingsGrid(g);
        return;
      }
      await m.InitCentralTeamStandingsGrid(g);
      g.ClearRows();
      await m.FillCentralTeamStandingsGrid(Number(conf.value), g);
    });
  }
  for (const id of ['st-view', 'st-conf', 'st-part']) $(id).addEventListener('change', () => showStandings());

  function showLeaders() {
    return view('ld-note', async (m) => {
      await m.InitScoringLeadersGrid(grids['ld-grid']);
      await m.FillScoringLeadersGrid(grids['ld-grid']);
    });
  }

  // The month's games of a team, from the calendar; the season runs from
  // October to September.
  async function seasonYear(m) {
    const month = Number(await m.get('CurrentMonth'));
    const year = Number(await m.get('CurrentYear'));
    return month >= 10 ? year : year - 1;
  }
  const outcomes = ['won', 'lost', 'tied', 'lost in overtime', ''];

  function showSchedule() {
    return view('sd-note', async (m) => {
      const team = $('sd-team'), month = $('sd-month');
      if (!team.options.length) fill(team, await m.GetTeamList());
      if (!month.options.length) {
        // The calendar's months are 0-11; the members take 1-12.
        for (const [v, t] of pairs(await m.GetCalendarMonthList())) month.add(new Option(t, String(Number(v) + 1)));
        month.value = String(await m.get('CurrentMonth'));
      }
      const y = await seasonYear(m);
      const mo = Number(month.value);
      const year = mo >= 10 ? y : y + 1;
      const entries = calendar();
      await m.GetCalendarEntries(Number(team.value), year, mo, entries);
      const rows = [];
      entries.aCalendarEntry.forEach((e, day) => {
        if (e.nGameID < 0) return;
        const other = names[e.nOpponentTeamID] || e.nOpponentTeamID;
        const score = e.nHomeScore < 0 ? '' : e.bIsHomeGame ? e.nHomeScore + '-' + e.nAwayScore
                                                                        : e.nAwayScore + '-' + e.nHomeScore;
        rows.push([[String(day + 1), year + ':' + mo + ':' + (day + 1)],
                   (e.bIsHomeGame ? 'vs ' : 'at ') + other, score, outcomes[e.nOutcome] || '',
                   [String(e.nGameID), String(e.nGameID)]]);
      });
      table('sd-grid', ['Day', 'Opponent', 'Score', 'Result', 'Game'], rows);
    });
  }
  for (const id of ['sd-team', 'sd-month']) $(id).addEventListener('change', () => showSchedule());

  // A month of a team's calendar as GetCalendarEntries fills it.
  const calendar = () => ({nDay: 0, nLength: -1, nWeekdayOfFirstOfMonth: 0, nDaysInMonth: 0,
                           aCalendarEntry: many(31, () => ({nGameID: -1, bIsHomeGame: 0, nTeamID: -1,
                                                             nOpponentTeamID: -1, nAwayScore: -1,
                                                             nHomeScore: -1, nOutcome: -1}))});

  // A side of a game: its goals, the box score's total, once played.
  const side = () => ({nTeamID: -1, aGoals: unset(5)});
  const score = (away, home) => (home.aGoals[4] < 0 ? '' : away.aGoals[4] + '-' + home.aGoals[4]);

  function dayResults() {
    return view('sd-note', async (m) => {
      const chosen = grids['sd-grid'].chosen(0);
      if (chosen === null) throw new Error('choose a day first');
      const [year, month, day] = chosen.split(':').map(Number);
      const results = {nNumGames: 0,
                       aGames: many(20, () => ({nGameID: -1, oTeamA: side(), oTeamB: side()}))};
      await m.GetDayGameResults(year, month, day, results);
      const rows = [];
      for (const g of results.aGames.slice(0, results.nNumGames)) {
        // Each game's shots from its mini box score.
        const home = {nTeamID: -1, aGoals: unset(5), aShots: unset(5)};
        const away = {nTeamID: -1, aGoals: unset(5), aShots: unset(5)};
        await m.GetMiniGameBoxScore(g.nGameID, home, away);
        rows.push([[String(g.nGameID), String(g.nGameID)],
                   names[g.oTeamB.nTeamID] || g.oTeamB.nTeamID, names[g.oTeamA.nTeamID] || g.oTeamA.nTeamID,
                   score(g.oTeamB, g.oTeamA),
                   home.aShots[4] < 0 ? '' : away.aShots[4] + '-' + home.aShots[4] + ' shots']);
      }
      table('sd-day-grid', ['Game', 'Away', 'Home', 'Score', 'Shots'], rows);
    });
  }

  function boxScore() {
    return view('sd-note', async (m) => {
      const game = grids['sd-day-grid'].chosen(0) ?? grids['sd-grid'].chosen(4);
      if (game === null) throw new Error('choose a game first');
      await showBox(m, Number(game));
    });
  }

  // The chosen team's latest played game of the season, month by month back.
  function lastBoxScore() {
    return view('sd-note', async (m) => {
      const team = Number($('sd-team').value);
      let year = Number(await m.get('CurrentYear')), month = Number(await m.get('CurrentMonth'));
      for (let i = 0; i < 12; ++i) {
        const entries = calendar();
        await m.GetCalendarEntries(team, year, month, entries);
        const played = entries.aCalendarEntry.filter((e) => e.nGameID >= 0 && e.nHomeScore >= 0);
        if (played.length) {
          await showBox(m, played[played.length - 1].nGameID);
          return;
        }
        if (--month < 1) { month = 12; --year; }
      }
      throw new Error('the team has played no game yet');
    });
  }

  async function showBox(m, game) {
    const lines = () => ({nTeamID: -1, aGoals: unset(5), aShots: unset(5), nNumPlayers: 0,
                          nNumGoalies: 0,
                          aPlayerStats: many(26, () => ({nPlayerID: -1, nGoals: 0, nAssists: 0,
                                                         nPlusMinus: 0, nShots: 0})),
                          aGoalieStats: many(3, () => ({nPlayerID: -1, sWinLoss: '',
                                                        nShotsAgainst: 0, nGoalsAgainst: 0,
                                                        nMinutes: 0}))});
    const home = lines(), away = lines();
    await m.GetGameBoxScore(game, home, away);
    const rows = [];
    for (const s of [away, home]) {
      const name = names[s.nTeamID] || s.nTeamID;
      const played = s.aGoals[4] >= 0;
      rows.push([name, played ? s.aGoals.slice(0, 4).join(' ') + ' = ' + s.aGoals[4] : 'not played',
                 played ? s.aShots[4] + ' shots' : '', '']);
      const player = async (id) => String((await m.GetPlayerShortName(id)) || id);
      for (const p of s.aPlayerStats.slice(0, s.nNumPlayers))
        rows.push(['', await player(p.nPlayerID), p.nGoals + ' G ' + p.nAssists + ' A',
                   p.nShots + ' shots']);
      for (const p of s.aGoalieStats.slice(0, s.nNumGoalies))
        rows.push(['', await player(p.nPlayerID), p.sWinLoss,
                   p.nGoalsAgainst + ' of ' + p.nShotsAgainst + ' shots']);
    }
    table('sd-box-grid', ['Team', 'Goals', 'Shots', ''], rows);
  }

  function showNews() {
    return view('nw-note', async (m) => {
      const news = {NumItems: 0, aItem: many(40, () => ({Text: '', nDate: -1, nTeamID: -1,
                                                          Title: '', nType: -1}))};
      await m.GetNews(news);
      const rows = [];
      for (const i of news.aItem.slice(0, news.NumItems))
        if (i.nType >= 0)
          rows.push([plain(i.Title, ' '), plain(i.Text, ' / '),
                     String(await m.GetNumericDateFromDateIndex(i.nDate))]);
      table('nw-grid', ['', 'News', 'Date'], rows);
    });
  }

  function showPlayoffs() {
    return view('po-note', async (m) => {
      const rows = [];
      for (let slot = 0; slot < 15; ++slot) {
        const a = {nTeamID: -1, nWins: 0, nRanking: 0}, b = {nTeamID: -1, nWins: 0, nRanking: 0};
        await m.GetPlayoffSlotInfo(slot, a, b);
        if (hockey.code() === 1 || a.nTeamID < 0) continue;
        const round = slot < 8 ? 1 : slot < 12 ? 2 : slot < 14 ? 3 : 4;
        const team = (t) => '(' + t.nRanking + ') ' + (names[t.nTeamID] || t.nTeamID) + ' ' + t.nWins;
        rows.push(['Round ' + round, team(a), team(b)]);
      }
      table('po-grid', ['', 'Series', ''], rows);
      const winners = {aWinner: [-1, -1, -1, -1]};
      await m.GetWinners(winners);
      $('po-winner').textContent = hockey.code() === 1 ? 'not yet decided'
        : String(names[winners.aWinner[0]] || winners.aWinner[0]);
      if (!rows.length) throw new Error('the playoffs have not begun');
    });
  }

  // The player awards (0-12) then the team awards (13 on: team award n - 13).
  for (let i = 0; i < 15; ++i)
    $('aw-award').add(new Option(i <= 12 ? 'Player award ' + (i + 1) : 'Team award ' + (i - 12),
                                 String(i)));

  function showAwards() {
    return view('aw-note', async (m) => {
      const award = Number($('aw-award').value);
      const past = {aPastWinners: many(10, () => ({sSeason: '', sTeamName: '', sName: '', nTeamID: -1,
                                                    nHistory: 0, nPlayerID: -1, nPlayerArtID: -1}))};
      if (award <= 12) await m.GetPlayerAwardInfo(award, past);
      else await m.GetTeamAwardInfo(award - 13, past);
      if (hockey.code() === 1) throw new Error('the league has no season');
      const rows = past.aPastWinners.filter((w) => w.sSeason).map((w) => [
        String(w.sSeason), String(w.sName || w.sTeamName || ''),
        w.nTeamID < 0 ? '' : String(names[w.nTeamID] || w.nTeamID)]);
      table('aw-grid', ['Season', 'Winner', 'Team'], rows);
    });
  }
  $('aw-award').addEventListener('change', () => showAwards());

  // ---- a team: its card, record and form, who plays it and its strategies ----
  const strategies = [
    ['tm-off-pressure', 'Offensive pressure', 'OffensivePressure', 0, 'GetOffensiveQuickPlayList'],
    ['tm-off-1', "First line's offence", 'OffensiveStrategy', 1, 'GetOffensiveStrategyList'],
    ['tm-off-2', "Second line's offence", 'OffensiveStrategy', 2, 'GetOffensiveStrategyList'],
    ['tm-off-3', "Third line's offence", 'OffensiveStrategy', 3, 'GetOffensiveStrategyList'],
    ['tm-off-4', "Fourth line's offence", 'OffensiveStrategy', 4, 'GetOffensiveStrategyList'],
    ['tm-def-pressure', 'Defensive pressure', 'DefensivePressure', 0, 'GetDefensiveQuickPlayList'],
    ['tm-defence', 'Defence', 'DefensiveStrategy', 0, 'GetDefensiveStrategyList'],
    ['tm-forecheck', 'Forecheck', 'DefensiveForecheck', 0, 'GetDefensiveForecheckList'],
    ['tm-pp', 'Power play', 'PPStrategy', 0, 'GetPPStrategyList'],
    ['tm-pk', 'Penalty kill', 'PKStrategy', 0, 'GetPKStrategyList'],
  ];
  const row = (id, label, control) =>
    '<div class="row"><label for="' + id + '">' + label + '</label>' + control + '</div>';
  const value = (id, label) => '<div class="row"><label>' + label + '</label><span class="value" id="' +
    id + '"></span></div>';
  document.body.insertAdjacentHTML('beforeend', `
<section class="screen" id="sc-team">
  <h2>Team and strategies</h2>
  ${row('tm-team', 'Team', '<select id="tm-team"></select>')}
  ${value('tm-card', 'Name')}
  ${value('tm-arena', 'Arena')}
  ${value('tm-place', 'Place')}
  ${value('tm-record', 'Record')}
  ${value('tm-scorers', 'Top scorers')}
  ${value('tm-out', 'Players out')}
  ${row('tm-control', 'Played by', '<select id="tm-control"></select>')}
  ${strategies.map(([id, label]) => row(id, label, '<select id="' + id + '"></select>')).join('\n  ')}
  <button data-press="tm-save" onclick="hockeyLeague.saveTeam()">Save</button>
  <button data-press="tm-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="tm-note"></div>
</section>

<section class="screen" id="sc-stats">
  <h2>Statistics</h2>
  ${row('ss-mode', 'Statistics of', '<select id="ss-mode"></select>')}
  <table class="grid" id="ss-teams"></table>
  ${row('ss-team', 'Team', '<select id="ss-team"></select>')}
  ${row('ss-filter', 'Players', `<select id="ss-filter"><option value="0">Skaters</option>
    <option value="1">Forwards</option><option value="2">Defence</option><option value="3">Goalies</option></select>`)}
  <table class="grid" id="ss-players"></table>
  ${row('ss-player', 'Player', '<select id="ss-player"></select>')}
  ${value('ss-card', 'Card')}
  <table class="grid" id="ss-career"></table>
  <button data-press="ss-back" data-back onclick="hockeyPages.show('central')">Back</button>
  <div class="note" id="ss-note"></div>
</section>`);
  for (const id of ['ss-teams', 'ss-players', 'ss-career']) grids[id] = new hockeyPages.Grid($(id));

  const chosenTeam = () => Number($('tm-team').value);

  // A list whose word table has no text for an item still names it.
  const named = (select, names) => {
    for (const o of select.options)
      o.text = hockeyPages.named(o.text, names ? names[o.value] || o.value : 'Choice ' + o.value);
  };

  // A team list of the manager's, the person's own teams marked.
  async function teamChoice(m, select, list) {
    const mine = new Set(pairs(await m.GetManageableTeamList()).map(([v]) => v));
    fill(select, pairs(await list).map(([v, t]) => [v, mine.has(v) ? t + ' (yours)' : t]));
    const current = String(await m.get('CurrentTeam'));
    if ([...select.options].some((o) => o.value === current)) select.value = current;
  }

  function showTeam() {
    return view('tm-note', async (m) => {
      if (!$('tm-team').options.length) {
        await teamChoice(m, $('tm-team'), m.GetTeamList());
        fill($('tm-control'), await m.GetControlTypeList());
        named($('tm-control'), {0: 'The computer', 1: 'A person'});
        for (const [id, , , , list] of strategies) {
          fill($(id), await m[list]());
          named($(id));
        }
      }
      const team = chosenTeam();
      const card = {nTeamID: -1, sCityName: '', sArenaName: '', nArenaCapacity: -1, sShortTeamName: '',
                    sAbbrTeamName: '', sFullTeamName: '', ArtID: -1, sLogoFile: '', sPOGFile: '',
                    sMiniFile: '', sArenaFile: ''};
      await m.GetTeamInfoEx(team, 0, card);
      if (hockey.code() === 1) throw new Error('the league has no team ' + team);
      $('tm-card').textContent = String(await m.GetTeamFullName(team)) + ' (' +
        String(await m.GetTeamShortName(team)) + ', ' + String(await m.GetTeamAbbreviation(team)) +
        '), overall ' + Number(await m.GetTeamOverall(team));
      $('tm-arena').textContent = card.sArenaName ? card.sArenaName + ', ' + card.nArenaCapacity + ' seats' : '';
      // Its conference and division, and whether it is in the playoffs.
      const confs = Object.fromEntries(pairs(await m.GetConfDivList(0)));
      const place = [];
      const conf = await m.GetTeamConf(team);
      if (hockey.code() !== 1) place.push(confs[conf] || 'conference ' + (Number(conf) + 1));
      const division = await m.GetTeamDiv(team);
      if (hockey.code() !== 1) place.push('division ' + (Number(division) + 1));
      if (Number(await m.IsInPlayoffs()))
        place.push(Number(await m.IsTeamInPlayoff(team)) ? 'in the playoffs' : 'out of the playoffs');
      $('tm-place').textContent = place.join(', ');
      // The match-up preview: record, form, top scorers and the players out.
      const lines = () => many(20, () => '');
      const p = {Games: -1, Wins: -1, Losses: -1, Ties: -1, OTLosses: -1, Points: -1, GF: -1, GA: -1,
                 PP: '', PK: '', RecentWins: -1, RecentLosses: -1, RecentTies: -1,
                 Stars: many(4, () => ({PlayerID: ''})),
                 TopScorers: many(4, () => ({PlayerID: '', Games: -1, Goals: -1, Assists: -1, Points: -1})),
                 InjuredPlayers: lines(), InjuredPlayersNum: 0, StreakPlayers: lines(), StreakPlayersNum: 0,
                 SuspendedPlayers: lines(), SuspendedPlayersNum: 0};
      await m.GetTeamPerformance(team, p);
      $('tm-record').textContent = p.Games < 0 ? 'no games yet' :
        p.Games + (p.Games === 1 ? ' game, ' : ' games, ') + p.Wins + '-' + p.Losses + '-' + p.Ties + '-' + p.OTLosses + ', ' + p.Points +
        ' points, goals ' + p.GF + '-' + p.GA + ', power play ' + p.PP + ', penalty kill ' + p.PK +
        (p.RecentWins < 0 ? '' : '; lately ' + p.RecentWins + '-' + p.RecentLosses + '-' + p.RecentTies);
      $('tm-scorers').textContent = p.TopScorers.filter((s) => s.PlayerID)
        .map((s) => s.PlayerID + ' ' + s.Points + ' (' + s.Goals + '+' + s.Assists + ')').join(', ');
      $('tm-out').textContent = [...p.InjuredPlayers.slice(0, p.InjuredPlayersNum),
                                 ...p.SuspendedPlayers.slice(0, p.SuspendedPlayersNum),
                                 ...p.StreakPlayers.slice(0, p.StreakPlayersNum)]
        .map((t) => plain(t, ' ')).join('; ');
      $('tm-control').value = String(Number(await m.get('HumanControlled', team)));
      for (const [id, , member, line] of strategies) {
        const v = String(Number(line ? await m.get(member, team, line) : await m.get(member, team)));
        // A stored value no list names still shows as it is.
        if (![...$(id).options].some((o) => o.value === v)) $(id).add(new Option('value ' + v, v));
        $(id).value = v;
      }
    });
  }
  $('tm-team').addEventListener('change', () => showTeam());

  // A step on the manager that says what it did, or why it could not.
  async function act(note, done, run) {
    try {
      await run(need());
      say(note, done);
    } catch (e) {
      say(note, 'This cannot be done: ' + why(e));
    }
  }

  // A change is the league's at once; Save writes the league's file.
  const changeTeam = (change) => act('tm-note', 'Changed', async (m) => {
    await change(m, chosenTeam());
    await showTeam();
  });
  for (const [id, , member, line] of strategies)
    $(id).addEventListener('change', () => changeTeam((m, team) => {
      const v = Number($(id).value);
      return line ? m.put(member, team, line, v) : m.put(member, team, v);
    }));
  $('tm-control').addEventListener('change', () => changeTeam((m, team) =>
    m.put('HumanControlled', team, Number($('tm-control').value))));

  const saveTeam = () => act('tm-note', 'Saved', (m) => m.Save());

  // ---- statistics: the teams', a team's players' and a player's career ----
  const players = new hockeyPages.Grid(document.createElement('table')); // a roster, not shown

  function showStats() {
    return view('ss-note', async (m) => {
      if (!$('ss-mode').options.length) {
        fill($('ss-mode'), await m.GetStatsModeList());
        named($('ss-mode'), {1: 'The regular season', 2: 'The playoffs'});
        await teamChoice(m, $('ss-team'), m.GetPlayerStatsTeamList());
      }
      const mode = Number($('ss-mode').value) || 1;
      const teams = grids['ss-teams'];
      await m.InitTeamStatsGrid(teams);
      await m.FillTeamStatsGrid(0, null, mode, teams);
      await m.RefreshTeamStatsGrid(teams);
      await showPlayers(m);
    });
  }

  async function showPlayers(m) {
    const team = Number($('ss-team').value), filter = Number($('ss-filter').value);
    const mode = Number($('ss-mode').value) || 1;
    const g = grids['ss-players'];
    await m.InitPlayerStatsGrid(filter, g);
    await m.FillPlayerStatsGrid(team, filter, 0, mode, g);
    await m.RefreshPlayerStatsGrid(filter, g);
    // The players to choose from: the team's roster of that position.
    await m.InitRosterGrid(filter, players);
    await m.FillRosterGrid(team, filter, players);
    const keep = $('ss-player').value;
    $('ss-player').textContent = '';
    for (let r = 0; r < players.GetRowCount(); ++r)
      $('ss-player').add(new Option(players.GetCellText(r, 1, -1), players.GetCellText(r, 1, 1)));
    if ([...$('ss-player').options].some((o) => o.value === keep)) $('ss-player').value = keep;
    await showPlayer(m);
  }

  // A player's card (as the league has him and on his team) and his seasons.
  async function showPlayer(m) {
    const id = Number($('ss-player').value);
    const career = grids['ss-career'];
    if (!$('ss-player').options.length) {
      $('ss-card').textContent = '';
      career.ClearRows();
      return;
    }
    const team = Number($('ss-team').value), filter = Number($('ss-filter').value);
    const card = {nPlayerID: -1, sFullName: '', sName: '', sPosition: '', sBorn: '', sBirthPlace: '',
                  sHeight: '', sWeight: '', sHandedness: '', sDraftYear: '', sDraftRound: '',
                  nOverall: -1, nMorale: -1, nJersey: -1};
    await m.GetPlayerInfo(id, card);
    if (hockey.code() === 1) throw new Error('the league has no player ' + id);
    const onTeam = {nPlayerID: -1, nJersey: -1, nOverall: -1};
    await m.GetPlayerInfoEx(team, id, onTeam);
    const at = Number(await m.GetRosterID(team, id));
    $('ss-card').textContent = String(await m.GetPlayerFullName(id)) + ', ' + card.sPosition +
      (onTeam.nJersey >= 0 ? ' #' + onTeam.nJersey : '') + (at >= 0 ? ', roster place ' + (at + 1) : '') +
      ', born ' + card.sBorn + ' in ' + card.sBirthPlace + ', ' + card.sHeight + ', ' + card.sWeight + ', ' +
      card.sHandedness + ', overall ' + card.nOverall;
    await m.InitPlayerProfileStatsGrid(filter, career);
    await m.FillPlayerProfileStatsGrid(id, Number($('ss-mode').value) === 2 ? 1 : 0, career);
  }

  $('ss-mode').addEventListener('change', () => showStats());
  for (const id of ['ss-team', 'ss-filter'])
    $(id).addEventListener('change', () => view('ss-note', (m) => showPlayers(m)));
  $('ss-player').addEventListener('change', () => view('ss-note', (m) => showPlayer(m)));

  $('leagues').onshow = () => showLeagues();
  $('league-create').onshow = () => showCreate();
  central.onshow = () => showCentral();
  $('sc-standings').onshow = () => showStandings();
  $('sc-leaders').onshow = () => showLeaders();
  $('sc-schedule').onshow = () => showSchedule();
  $('sc-news').onshow = () => showNews();
  $('sc-playoffs').onshow = () => showPlayoffs();
  $('sc-awards').onshow = () => showAwards();
  $('sc-team').onshow = () => showTeam();
  $('sc-stats').onshow = () => showStats();

  // Season central's page events: a simulation's end refreshes the screen;
  // a milestone stops it and says so.
  const milestones = {
    YearReset: 'A new season year has begun',
    TradeDeadline: 'The trade deadline has passed',
    MustSignContracts: 'Your team must sign players: it has too few under contract',
    ContractsExpired: 'Contracts of your players have expired',
    UnsignedDraftPicks: 'Your team has draft picks to sign',
    EndGame: 'Your career as general manager has ended',
    BeginFreeAgentMonth: 'The free-agent month has begun',
    EndFreeAgentMonth: 'The free-agent month has ended',
    PlayoffsWin: 'The playoffs are over',
    RookieDraft: 'The rookie draft is here',
    LeagueCompleted: 'The league is complete',
    PlayoffsDetermined: 'The playoff teams are known',
    TVContract: 'A TV contract is offered',
  };
  // What the staff does for the person at an event, simulating on: the
  // general manager's object signs (a franchise's); trade offers are turned
  // down. The rookie draft, the end of a career or of the league always stop.
  const staff = {
    MustSignContracts: (gm) => gm && gm.AutoSignAllUnsignedContracts(),
    ContractsExpired: (gm) => gm && gm.AutoSignAllUnsignedContracts(),
    UnsignedDraftPicks: (gm) => gm && gm.AutoSignUnsignedDraftPicks(),
    TradeOffer: async () => manager.RejectTradePending(Number(await manager.get('CurrentTeam'))),
  };
  const stops = new Set(['RookieDraft', 'EndGame', 'LeagueCompleted']);
  let signedOn = ''; // the day contracts were last signed for a simulation going on

  async function milestone(name, text) {
    log(text);
    const wasRunning = simulating;
    if (name === 'YearReset' && goal) {
      goal = false;
      running(false);
      await showCentral();
      say('sc-note', 'The next season has begun: ' + $('sc-date').textContent);
      return;
    }
    if (!wasRunning || $('sc-events').value !== 'go' || stops.has(name)) {
      if (name === 'TradeOffer') tradeOffer();
      else dialog(text, false, name === 'RookieDraft' && home === 'gm');
      return;
    }
    try {
      const m = need();
      if (staff[name]) {
        // Contracts still short after signing would stop every day again.
        const today = String(await m.GetCurrentDateIndex());
        if (name === 'MustSignContracts' && signedOn === today) {
          dialog(text + ': the staff could not sign enough players', false);
          return;
        }
        if (name === 'MustSignContracts') signedOn = today;
        const gm = home === 'gm' ? await m.get('GMManagerInterface') : null;
        await staff[name](gm);
        log(name === 'TradeOffer' ? 'The offer was turned down' : 'The staff signed them');
      }
      await m.SimContinue();
    } catch (e) {
      dialog(text + ': ' + why(e), false);
    }
  }

  // A finished simulation.
  function completed() {
    goal = false;
    running(false);
    showCentral().then(() => say('sc-note', 'Simulated to ' + $('sc-date').textContent));
  }

  const leagueEvents = {
    SimCompleted() { completed(); },
    NextGameChanged() { showCentral(); },
    LeagueStatsChanged() {},
    JustCreate() { say('sc-note', 'The league is created'); },
    JustLoad() { say('sc-note', 'The league is loaded'); },
  };
  for (const [name, text] of Object.entries(milestones)) leagueEvents[name] = () => milestone(name, text);
  milestones.TradeOffer = 'A trade is offered';
  leagueEvents.TradeOffer = () => milestone('TradeOffer', milestones.TradeOffer);

  // The main page's event table (its script's "events") gets these once
  // every script has run.
  addEventListener('load', () => {
    if (typeof events === 'object') Object.assign(events, leagueEvents);
  });

  return {open, remove, putTeam, create, leaveCreate, simulate, simulateTo, simRound, simNextGame, simStop,
          simContinue, leaveCentral, answerTrade, closeDialog, dayResults, boxScore, lastBoxScore,
          enterFranchise, leaveLeagues, saveTeam, manager: () => manager};
})();

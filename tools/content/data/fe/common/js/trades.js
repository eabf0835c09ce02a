// The trade screen of a league's manager: a person's team and a partner
// (another team, or the free-agent pool where the league keeps one: signing
// a free agent is taking him from the pool), both rosters with their draft
// picks, up to three items a side, the proposal and its answer. A season's
// (the league open in season central) also shows the offer a computer team
// has made, to accept or turn down, the trade window, the deadline, the
// roster limits and the trade reports; the exhibition's trades move the
// master rosters' players (from the Team rosters screen).
const hockeyTrades = (() => {
  const screens = `
<section class="screen" id="trades">
  <h2>Trades and free agents</h2>
  <div class="row"><label for="tr-team">Your team</label><select id="tr-team"></select></div>
  <div class="row"><label>Trading</label><span class="value" id="tr-window"></span></div>
  <div class="tr-season"><div class="row"><label>Roster limits</label><span class="value" id="tr-limits"></span></div></div>
  <div class="row"><label for="tr-partner">Trade with</label><select id="tr-partner"></select></div>
  <div class="row"><label for="tr-position">Players</label><select id="tr-position">
    <option value="0">Skaters</option><option value="1">Forwards</option>
    <option value="2">Defence</option><option value="3">Goalies</option></select></div>
  <div class="row"><label for="tr-rating">Rated by</label><select id="tr-rating"></select></div>
  <div class="row"><label>Your players and picks</label></div>
  <table class="grid" id="tr-mine"></table>
  <button data-press="tr-give" onclick="hockeyTrades.add(0)">Offer the chosen player or pick</button>
  <div class="row"><label>Theirs</label></div>
  <table class="grid" id="tr-theirs"></table>
  <button data-press="tr-take" onclick="hockeyTrades.add(1)">Ask for the chosen player or pick</button>
  <div class="row"><label>You give</label><span class="value" id="tr-give-count"></span></div>
  <table class="grid" id="tr-give-grid"></table>
  <div class="row"><label>You get</label><span class="value" id="tr-get-count"></span></div>
  <table class="grid" id="tr-get-grid"></table>
  <button data-press="tr-clear" onclick="hockeyTrades.clear()">Clear the offer</button>
  <button data-press="tr-propose" onclick="hockeyTrades.propose()">Propose the trade</button>
  <div class="tr-season">
    <div class="row"><label>Offered to you</label><span class="value" id="tr-pending"></span></div>
    <button data-press="tr-accept" onclick="hockeyTrades.answer(true)">Accept the offer</button>
    <button data-press="tr-reject" onclick="hockeyTrades.answer(false)">Turn the offer down</button>
    <div class="row"><label for="tr-filter">Reports</label><select id="tr-filter"></select></div>
    <div class="row"><label></label><span class="value" id="tr-reports"></span></div>
  </div>
  <button data-press="tr-back" data-back onclick="hockeyTrades.leave()">Back</button>
  <div class="note" id="tr-note"></div>
</section>`;
  document.body.insertAdjacentHTML('beforeend', screens);

  const $ = (id) => document.getElementById(id);
  const say = (text) => { $('tr-note').textContent = text || ''; };
  const grids = {};
  for (const id of ['tr-mine', 'tr-theirs', 'tr-give-grid', 'tr-get-grid'])
    grids[id] = new hockeyPages.Grid($(id));

  const pool = 10000; // the free-agent pool's team number in the partner list
  const perSide = 3;
  // What the proposal's answer means to a person.
  const answers = {
    1: 'A team would keep too few skaters who can play',
    2: 'A team would keep too few goalies',
    5: 'A roster would hold too many players',
    7: 'The other team turns the trade down',
    9: 'That trade cannot be made: no draft pick goes to or comes from the free agents, ' +
       'nor a player into their full pool',
    [-1]: 'A team of the trade plays an online game today: its roster is locked',
  };

  let manager = null; // the manager of the league traded in
  let back = 'central';
  let season = true;  // a season's manager (season central's members)
  let preferred = ''; // the team to show first, when it trades
  let offer = [[], []]; // the items each side gives: {pick, player, round, team}

  const team = () => Number($('tr-team').value);
  const partner = () => Number($('tr-partner').value);
  const type = () => Number($('tr-position').value);
  const rating = () => Number($('tr-rating').value) || 0;
  const need = () => {
    if (!manager) throw new Error('no league is open');
    return manager;
  };

  // Runs a step; a refusal or an error shows on the page.
  async function step(what, run) {
    try {
      say(await run(need()));
    } catch (e) {
      say(what + ': ' + hockeyPages.why(e));
    }
  }

  function open(m, from, inSeason = true, team = '') {
    manager = m;
    preferred = String(team);
    back = from || 'central';
    season = inSeason;
    for (const e of document.querySelectorAll('#trades .tr-season')) e.hidden = !season;
    offer = [[], []];
    $('tr-team').textContent = '';
    $('tr-partner').textContent = '';
    hockeyPages.show('trades');
  }

  function leave() {
    manager = null;
    hockeyPages.show(back);
  }

  const show = () => step('The trades cannot be shown', async (m) => {
    if (!$('tr-team').options.length) {
      hockeyPages.fill($('tr-team'), await m.GetTradeCreatorTeamList());
      if (!$('tr-team').options.length) return 'No team of a person trades in this league';
      if ([...$('tr-team').options].some((o) => o.value === preferred)) $('tr-team').value = preferred;
    }
    if (season && !$('tr-filter').options.length)
      hockeyPages.fill($('tr-filter'), hockeyPages.pairs(await m.GetTradeFilterList())
        .map(([v, t]) => [v, t || 'Reports of kind ' + v]));
    await showTeam(m);
    return '';
  });

  // The chosen team: its window, limits, partners, grids and what it is offered.
  async function showTeam(m) {
    hockeyPages.fill($('tr-partner'), await m.GetTradePartnerTeamList(team()));
    const status = [Number(await m.TeamCanTrade(team())) ? 'open' : 'closed now'];
    offer = [[], []];
    if (!season) {
      $('tr-window').textContent = status[0];
      await rosters(m);
      return;
    }
    const deadline = Number(await m.GetTradeDeadlineDateIndex());
    if (deadline > 0) status.push('the deadline is ' + (await m.GetDateFromDateIndex(deadline)));
    status.push(Number(await m.CanSignFreeAgent()) ? 'free agents can be signed'
                                                     : 'free agents can be signed in July only');
    if (Number(await m.InSignFreeAgents())) status.push('the free-agent month is on');
    if (Number(await m.InRookieDraft())) status.push('the rookie draft is on');
    $('tr-window').textContent = status.join('; ');
    const limits = {nNumSkaters: '', nNumSkatersNeeded: -1, nMaxNumSkatersOnRoster: -1,
                    nNumGoalies: '', nNumGoaliesNeeded: -1, nMaxNumGoaliesOnRoster: -1};
    await m.GetPlayersNeeded(team(), 0, limits);
    $('tr-limits').textContent = limits.nNumSkatersNeeded + ' skaters (at most ' +
      limits.nMaxNumSkatersOnRoster + ') and ' + limits.nNumGoaliesNeeded + ' goalies (at most ' +
      limits.nMaxNumGoaliesOnRoster + ')';
    await rosters(m);
    await pending(m);
    await reports(m);
  }

  // Both sides' players of the filter and draft picks, and the offer so far.
  async function rosters(m) {
    // A rating the word table has no name for still shows.
    hockeyPages.fill($('tr-rating'), hockeyPages.pairs(await m.GetAttributeList(type()))
      .map(([v, t]) => [v, t || 'Rating ' + v]));
    for (const [id, t] of [['tr-mine', team()], ['tr-theirs', partner()]]) {
      await m.InitTradeRosterGrid(type(), rating(), grids[id]);
      if (!Number.isNaN(t)) await m.FillTradeRosterGrid(t, type(), rating(), grids[id]);
    }
    await showOffer(m);
  }

  // The items of each side as the trade grids show them.
  async function showOffer(m) {
    for (const [side, id, count] of [[0, 'tr-give-grid', 'tr-give-count'], [1, 'tr-get-grid', 'tr-get-count']]) {
      const g = grids[id];
      await m.InitTradeRosterGrid(type(), rating(), g);
      g.ClearRows();
      const owner = side === 0 ? team() : partner();
      for (const [row, item] of offer[side].entries()) {
        if (item.pick) await m.FillTradeGridDraftRow(row, item.round, item.team, g);
        else await m.FillTradeGridPlayerRow(row, owner, item.player, type(), rating(), g, -1);
      }
      $(count).textContent = offer[side].length ? offer[side].length + ' of ' + perSide : 'nothing yet';
    }
  }

  // The chosen row of a side's grid joins that side's items.
  function add(side) {
    return step('The offer cannot be changed', async (m) => {
      const g = grids[side === 0 ? 'tr-mine' : 'tr-theirs'];
      const row = g.selected;
      if (row < 0) return 'Choose a player or a pick first';
      if (offer[side].length >= perSide) return 'A side gives at most three players or picks';
      const item = g.GetCellText(row, 0, 1) === '0'
        ? {pick: true, round: Number(g.GetCellText(row, 1, 1)), team: Number(g.GetCellText(row, 2, 1))}
        : {pick: false, player: Number(g.GetCellText(row, 1, 1))};
      const same = (o) => o.pick === item.pick && (item.pick ? o.round === item.round && o.team === item.team
                                                              : o.player === item.player);
      if (offer[side].some(same)) return 'That is in the offer already';
      offer[side].push(item);
      await showOffer(m);
      return '';
    });
  }

  function clear() {
    return step('The offer cannot be cleared', async (m) => {
      offer = [[], []];
      await showOffer(m);
      return '';
    });
  }

  // The page object of the proposal: each side's team and three items.
  const proposal = () => ({TradeSide: [team(), partner()].map((t, side) => ({
    TeamID: t,
    Player: Array.from({length: perSide}, (_, k) => {
      const item = offer[side][k];
      if (!item) return {Valid: 0, IsDraftPick: 0, PlayerID: -1, DraftRound: -1, DraftTeamID: -1};
      return {Valid: 1, IsDraftPick: item.pick ? 1 : 0, PlayerID: item.pick ? -1 : item.player,
              DraftRound: item.pick ? item.round : -1, DraftTeamID: item.pick ? item.team : -1};
    }),
  }))});

  function propose() {
    return step('The trade cannot be proposed', async (m) => {
      if (Number.isNaN(team()) || Number.isNaN(partner())) return 'Choose both teams first';
      if (!offer[0].length && !offer[1].length) return 'Put a player or a pick in the offer first';
      if (!Number(await m.TeamCanTrade(team()))) return 'Trading is closed now';
      if (season && partner() === pool && offer[1].length && !Number(await m.CanSignFreeAgent()))
        return 'Free agents can be signed in July only';
      const result = Number(await m.ProposeTrade(proposal()));
      if (result !== 0) return answers[result] || 'The trade was not made (answer ' + result + ')';
      const signed = partner() === pool;
      // A trade is kept like a line change: the league is written at once.
      await m.Save();
      offer = [[], []];
      await rosters(m);
      return signed ? 'Signed' : 'The trade is made';
    });
  }

  // What a computer team offers the person's team, if anything.
  async function pending(m) {
    const item = () => ({IsDraftPick: -1, PlayerID: -1, DraftRound: -1, DraftTeamID: -1});
    const offered = {TradeSide: Array.from({length: 2}, () => ({TeamID: -1,
                                                                Player: Array.from({length: perSide}, item)}))};
    await m.GetTradePending(team(), offered);
    const names = {};
    for (const [v, t] of hockeyPages.pairs(await m.GetTeamList())) names[v] = t;
    const sides = [];
    for (const side of offered.TradeSide) {
      const items = [];
      for (const p of side.Player) {
        if (p.IsDraftPick === 1) items.push(String(await m.GetDraftPickShortDescription(p.DraftTeamID, p.DraftRound)));
        else if (p.IsDraftPick === 0) items.push(String((await m.GetPlayerShortName(p.PlayerID)) || p.PlayerID));
      }
      if (items.length) sides.push((names[side.TeamID] || side.TeamID) + ' gives ' + items.join(', '));
    }
    $('tr-pending').textContent = sides.length ? sides.join('; ') : 'nothing';
    return sides.length > 0;
  }

  function answer(accept) {
    return step('The offer cannot be answered', async (m) => {
      if (!(await pending(m))) return 'Nothing is offered';
      await m[accept ? 'AcceptTradePending' : 'RejectTradePending'](team());
      if (accept) await m.Save();
      await rosters(m);
      await pending(m);
      return accept ? 'Offer accepted' : 'Offer turned down';
    });
  }

  // The team's trade and scouting reports of the chosen kind.
  async function reports(m) {
    const lines = [];
    for (const next of [(r) => m.GetNextTradeReport(team(), Number($('tr-filter').value), r),
                        (r) => m.GetNextIMSReport(team(), r)]) {
      for (let i = 0; i < 50; ++i) {
        const report = {Text: ''};
        if (!Number(await next(report))) break;
        lines.push(String(report.Text));
      }
    }
    $('tr-reports').textContent = lines.length ? lines.join(' / ') : 'none';
  }

  $('trades').onshow = () => show();
  $('tr-team').addEventListener('change', () => step('The team cannot be shown', async (m) => {
    await showTeam(m);
    return '';
  }));
  for (const id of ['tr-partner', 'tr-position', 'tr-rating'])
    $(id).addEventListener('change', () => step('The rosters cannot be shown', async (m) => {
      if (id === 'tr-partner') offer[1] = [];
      await rosters(m);
      return '';
    }));
  $('tr-filter').addEventListener('change', () => step('The reports cannot be read', async (m) => {
    await reports(m);
    return '';
  }));

  // The exhibition's trades, from the Team rosters screen.
  async function openExhibition() {
    try {
      const league = await exhibitionLeague();
      open(await league.get('ManagerInterface'), 'roster', false, $('roster-team').value);
    } catch (e) {
      $('roster-note').textContent = 'Trades cannot be opened: ' + hockeyPages.why(e);
    }
  }

  return {open, openExhibition, leave, add, clear, propose, answer};
})();

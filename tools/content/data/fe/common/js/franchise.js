// The franchise: its creation (the general manager's profile, his team and,
// when chosen, a fantasy draft) and the general manager's office, contracts,
// free agents and rookie draft.
const franchise = (() => {
  const root = hockeyPages.root;
  const kind = 7;
  let creating = null; // {league, create, gm} while a franchise is being made
  let office = null;   // {manager, gm} while a franchise's office is open
  const grids = {};
  for (const id of ['fd-pool', 'fd-team', 'gm-contracts', 'gm-agents', 'gm-rookies', 'gm-rankings', 'gm-progress'])
    grids[id] = new hockeyPages.Grid(document.getElementById(id));

  const note = (id, text) => { document.getElementById(id).textContent = text || ''; };

  // Runs a step of a screen; a failure shows the object's error on it.
  async function step(noteId, what, run) {
    try {
      const said = await run();
      note(noteId, said);
    } catch (e) {
      note(noteId, what + ': ' + hockeyPages.why(e));
    }
  }

  function fill(select, list) {
    const items = String(list || '').split(',');
    select.textContent = '';
    for (let i = 0; i + 1 < items.length; i += 2) select.add(new Option(items[i + 1], items[i]));
  }

  // Digits of a money text ("$1,250,000" is 1250000).
  const money = (text) => Number(String(text || '').replace(/[^0-9]/g, '')) || 0;

  // The salary choices; the least that covers an ask chosen.
  async function salaries(select, ask) {
    if (!select.options.length) fill(select, await office.gm.GetSalaryList());
    const covers = [...select.options].find((o) => Number(o.value) >= ask);
    const last = select.options[select.options.length - 1];
    if (covers || last) select.value = (covers || last).value;
  }

  // --- Creation -------------------------------------------------------
  async function startCreation() {
    if (creating) return creating;
    const server = await root.get('LeagueServerInterface');
    forgetLeagues();
    await server.CreateLeagueInternal(kind);
    const league = await server.get('LeagueDispatch');
    const create = await league.get('CreateInterface');
    if (!create) throw new Error('CreateInterface - the franchise cannot be created now');
    await create.EnterCreate(0);
    creating = {league, create, gm: await create.get('GMCreateInterface')};
    return creating;
  }

  async function showCreation() {
    await step('fr-note', 'The franchise cannot be set up', async () => {
      const {create, gm} = await startCreation();
      const team = document.getElementById('fr-team');
      if (!team.options.length) fill(team, await create.GetTeamList());
      const draft = document.getElementById('fr-draft');
      if (!draft.options.length) fill(draft, await create.GetDraftTypeList());
      document.getElementById('fr-first').value = String((await gm.get('FirstName')) || '');
      document.getElementById('fr-last').value = String((await gm.get('LastName')) || '');
      document.getElementById('fr-style').value = String(await gm.get('OfficeStyle'));
      document.getElementById('fr-face').value = String(await gm.get('GMFaceID'));
      draft.value = String(await create.get('DraftType'));
      const human = Number(await gm.get('HumanTeam'));
      if ([...team.options].some((o) => Number(o.value) === human)) team.value = String(human);
      else if (team.options.length) await gm.put('HumanTeam', Number(team.value));
      await showManagerLevels();
    });
  }

  // The chosen team's staff and facilities as its manager has them.
  async function showManagerLevels() {
    const {gm} = creating;
    const team = Number(document.getElementById('fr-team').value);
    const staff = [], facilities = [];
    for (let t = 0; t < 5; ++t) staff.push(await gm.get('TeamStaff', team, t));
    for (let t = 5; t < 10; ++t) facilities.push(await gm.get('TeamFacility', team, t));
    // Before the league exists its managers have no levels to show.
    note('fr-levels', staff.some((v) => v === null || v === undefined) ? '' :
      'staff ' + staff.join(' ') + ', facilities ' + facilities.join(' '));
  }

  const gmFields = {'fr-first': 'FirstName', 'fr-last': 'LastName', 'fr-style': 'OfficeStyle',
                    'fr-face': 'GMFaceID', 'fr-team': 'HumanTeam'};
  for (const [id, member] of Object.entries(gmFields))
    document.getElementById(id).addEventListener('change', (e) => {
      const text = id === 'fr-first' || id === 'fr-last';
      const v = text ? e.target.value : Number(e.target.value);
      step('fr-note', 'The manager cannot be changed', async () => {
        const {gm} = await startCreation();
        await gm.put(member, v);
        if (id === 'fr-team') await showManagerLevels();
      });
    });
  document.getElementById('fr-draft').addEventListener('change', (e) => {
    const v = Number(e.target.value);
    step('fr-note', 'The draft cannot be chosen', async () => (await startCreation()).create.put('DraftType', v));
  });

  async function leaveCreation() {
    if (creating) {
      const c = creating;
      creating = null;
      await c.create.ExitCreate().catch(() => {});
      await (await root.get('LeagueServerInterface')).DeleteLeagueInternal(kind, '').catch(() => {});
    }
    hockeyPages.show('menu');
  }

  // Makes the franchise and opens its office.
  function create() {
    return step('fr-note', 'The franchise cannot be created', async () => {
      const name = document.getElementById('fr-name').value.trim();
      if (!name) return 'Name the franchise first';
      const {create} = await startCreation();
      if (Number(await create.get('IsLeagueNameExist', name))) return 'A franchise of that name exists';
      await create.put('LeagueName', name);
      await create.CreateLeague();
      await create.SaveCreatedLeague();
      await create.ExitCreate();
      creating = null;
      await openOffice(name);
      hockeyPages.show('gm');
      return '';
    });
  }

  // --- Fantasy draft --------------------------------------------------
  let drafting = false;
  async function showFantasy() {
    await step('fd-note', 'The draft cannot be shown', async () => {
      const {create} = await startCreation();
      if (!drafting) {
        await create.InitFantasyDraft();
        drafting = true;
      }
      await fantasyGrids();
    });
  }

  async function fantasyGrids() {
    const {create, gm} = creating;
    const position = Number(document.getElementById('fd-position').value);
    await create.InitDraftRosterGrid(0, position, grids['fd-pool']);
    await create.FillDraftRosterGrid(-1, 0, position, grids['fd-pool']);
    const team = Number(await gm.get('HumanTeam'));
    await create.InitDraftRosterGrid(0, 2, grids['fd-team']);
    await create.FillDraftRosterGrid(team, 0, 2, grids['fd-team']);
    const round = Number(await create.get('FantasyDraftRound'));
    const next = Number(await create.get('FantasyDraftNextPick'));
    note('fd-status', 'Round ' + (round + 1) + ', team ' + next + ' picks; yours has ' +
         (await create.get('FantasyTeamDrafted', team, 0)) + ' skaters and ' +
         (await create.get('FantasyTeamDrafted', team, 1)) + ' goalies');
    await showOrder(0);
  }

  // The teams' places in the draft's order, as the creation holds them
  // (drawn anew when asked).
  async function showOrder(draw) {
    const {create} = creating;
    const names = Object.fromEntries(hockeyPages.pairs(await create.GetTeamList()));
    const order = {nNumTeams: 0, aDraftPosition: Array.from({length: 64}, () => -1)};
    await create.GetFantasyDraftTeamPositions(draw, order);
    const select = document.getElementById('fd-order');
    const keep = select.value;
    select.textContent = '';
    order.aDraftPosition.slice(0, order.nNumTeams).forEach((t, i) =>
      select.add(new Option((i + 1) + ': ' + (names[t] || t), String(i))));
    if ([...select.options].some((o) => o.value === keep)) select.value = keep;
  }

  function fantasyOrder(how) {
    return step('fd-note', 'The draft order cannot change', async () => {
      if (!creating || !drafting) return 'The draft has not begun';
      if (how === 'shuffle') {
        await showOrder(1);
        return '';
      }
      const at = Number(document.getElementById('fd-order').value);
      if (at + 1 >= document.getElementById('fd-order').options.length) return 'That team picks last already';
      await creating.create.SwapFantasyDraftTeamPositions(at, at + 1);
      await showOrder(0);
      document.getElementById('fd-order').value = String(at + 1);
      return '';
    });
  }
  document.getElementById('fd-position').addEventListener('change', () => step('fd-note', 'The players cannot be listed', fantasyGrids));

  function fantasyPick() {
    return step('fd-note', 'The player cannot be drafted', async () => {
      const row = grids['fd-pool'].chosen(1);
      if (row === null) return 'Choose a player first';
      const type = Number(document.getElementById('fd-position').value) === 3 ? 0 : 1;
      const refused = Number(await creating.create.DraftPlayerToTeam(Number(row), type));
      await fantasyGrids();
      return refused ? 'That pick is not allowed now' : '';
    });
  }

  function fantasyAuto(all) {
    return step('fd-note', 'The draft cannot go on', async () => {
      const c = creating.create;
      if (all) await c.AutoCompleteFantasyDraft(); else await c.AutoFantasyDraftOnePick();
      await fantasyGrids();
    });
  }

  function fantasyLeave() {
    return step('fr-note', 'The draft cannot be left', async () => {
      if (drafting && creating) await creating.create.ExitFantasyDraft();
      drafting = false;
      hockeyPages.show('franchise');
    });
  }

  // --- The office -----------------------------------------------------
  async function openOffice(name) {
    const server = await root.get('LeagueServerInterface');
    await server.LoadLeagueInternal(kind, name);
    const league = await server.get('LeagueDispatch');
    const manager = await league.get('ManagerInterface');
    if (!manager) throw new Error('ManagerInterface - the franchise ' + name + ' cannot be opened');
    await manager.EnterCentral();
    office = {manager, gm: await manager.get('GMManagerInterface')};
  }

  function load() {
    return step('fr-note', 'The franchise cannot be loaded', async () => {
      const name = document.getElementById('fr-name').value.trim();
      if (!name) return 'Name the franchise first';
      if (creating) await creating.create.ExitCreate();
      creating = null;
      await openOffice(name);
      hockeyPages.show('gm');
      return '';
    });
  }

  // The franchise's season central, entered with the office.
  function central() {
    return step('gm-note', 'Season central cannot be opened', async () => {
      if (!office) return 'No franchise is open';
      hockeyLeague.enterFranchise(office.manager);
      return '';
    });
  }

  async function leaveOffice() {
    if (office) {
      const o = office;
      office = null;
      await o.gm.ExitTVContract().catch(() => {});
      await o.manager.ExitCentral().catch(() => {});
    }
    await root.RestoreGameState().catch(() => {});
    forgetLeagues();
    hockeyPages.show('menu');
  }

  async function showOffice() {
    await step('gm-note', 'The office cannot be shown', async () => {
      const gm = office.gm;
      const team = await gm.get('UserTeam');
      document.getElementById('gm-profile').textContent =
        (await gm.get('FirstName')) + ' ' + (await gm.get('LastName')) + ', team ' + team +
        ', rating ' + (await gm.get('GMRating')) + ', ' + (await gm.get('YearsInLeague')) +
        ' years, office ' + (await gm.get('OfficeLevel')) + ' (style ' + (await gm.get('OfficeStyle')) +
        ', face ' + (await gm.get('GMFace')) + '), retirement gift ' + (await gm.GetRetirementGift());
      const rank = await gm.GetPositionInConference(team);
      const opponent = await gm.GetNextOpponent(-1);
      document.getElementById('gm-standing').textContent =
        'place ' + rank + ' in the conference, next opponent ' + (Number(opponent) < 0 ? 'none' : opponent);
      await showUpgrades();
      await showFinances();
      // The rookie draft's first round: its order, and its picks once made.
      const info = {nNumTeams: 0, aInfo: []};
      for (let i = 0; i < 64; ++i) info.aInfo.push({nTeam: -1, nPlayer: ''});
      await gm.RookieDraftInfo(0, info);
      document.getElementById('gm-draft-order').textContent = info.aInfo
        .slice(0, Number(info.nNumTeams))
        .map((p) => String(p.nTeam) + (p.nPlayer ? ' ' + p.nPlayer : '')).join(', ');
    });
  }

  async function showUpgrades() {
    const gm = office.gm;
    const team = Number(await gm.get('UserTeam'));
    const points = Number(await gm.get('Points'));
    let left = points;
    for (let t = 0; t < 10; ++t) {
      const s = document.getElementById('gm-up-' + t);
      if (!s.options.length) for (let n = 0; n <= 5; ++n) s.add(new Option(String(n), String(n)));
      const intended = Number(await gm.get('IntendedUpgrade', t));
      s.value = String(intended);
      left -= intended;
      document.getElementById('gm-level-' + t).textContent =
        'level ' + (await gm.get('Level', t)) + ' (league team 0: ' + (await gm.get('TeamGMLevel', 0, t)) + ')';
    }
    note('gm-points', points + ' points, ' + left + ' not spent');
    void team;
  }
  for (let t = 0; t < 10; ++t)
    document.getElementById('gm-up-' + t).addEventListener('change', (e) => {
      const n = Number(e.target.value);
      step('gm-note', 'The upgrade cannot be planned', async () => {
        await office.gm.put('IntendedUpgrade', t, n);
        const kept = Number(await office.gm.get('IntendedUpgrade', t));
        await showUpgrades();
        return kept === n ? '' : 'Not enough points for that';
      });
    });

  function upgrade() {
    return step('gm-note', 'The upgrades cannot be made', async () => {
      await office.gm.ExecuteUpgrades();
      const failed = hockey.code() === 1;
      await showUpgrades();
      return failed ? 'The upgrades could not be stored' : 'Upgraded';
    });
  }

  // The team's books; prices the person typed are set first.
  async function showFinances(prices) {
    const gm = office.gm;
    // The object writes only the properties the page object has.
    const page = {nSeasonPrice: 0, nPlayoffPrice: 0, nAverageAttendace: 0, nNextGameAttendance: 0,
                  nYearlyRevenue: '', nYearlyExpense: '', nTVContractRevenue: '', nProjectedProfit: ''};
    if (prices) Object.assign(page, prices);
    await gm.GetFinancial(page);
    document.getElementById('gm-season-price').value = String(page.nSeasonPrice);
    document.getElementById('gm-playoff-price').value = String(page.nPlayoffPrice);
    document.getElementById('gm-books').textContent =
      'attendance ' + page.nAverageAttendace + ' (next game ' + page.nNextGameAttendance +
      '), revenue ' + page.nYearlyRevenue + ', expenses ' + page.nYearlyExpense +
      ', salaries ' + (await gm.get('TotalSalary')) + ', TV ' + page.nTVContractRevenue +
      ', projected profit ' + page.nProjectedProfit;
    const ratings = {Overall: 0, Scoring: 0, Defense: 0, Checking: 0, Powerplay: 0, Goaltending: 0};
    await gm.GetTeamRatings(Number(await gm.get('UserTeam')), ratings);
    document.getElementById('gm-ratings').textContent =
      ['Overall', 'Scoring', 'Defense', 'Checking', 'Powerplay', 'Goaltending']
        .map((k) => k + ' ' + ratings[k]).join(', ');
  }

  function prices() {
    return step('gm-note', 'The prices cannot be set', async () => {
      const season = Number(document.getElementById('gm-season-price').value);
      const playoff = Number(document.getElementById('gm-playoff-price').value);
      if (!(season > 0) || !(playoff > 0)) return 'A price is a whole number above 0';
      await showFinances({nSeasonPrice: Math.floor(season), nPlayoffPrice: Math.floor(playoff)});
      return 'Prices set';
    });
  }

  function tvContract() {
    return step('gm-note', 'The TV contract cannot be negotiated', async () => {
      const gm = office.gm;
      await gm.EnterTVContract();
      const page = {nValue: ''};
      await gm.GetTVContract(page);
      await gm.ExitTVContract();
      await showFinances();
      return 'TV contract: ' + page.nValue;
    });
  }

  // --- Contracts and free agents --------------------------------------
  async function showContracts() {
    await step('gc-note', 'The contracts cannot be shown', async () => {
      const gm = office.gm;
      await gm.InitPlayerContractGrid(grids['gm-contracts']);
      await gm.FillPlayerContractGrid(grids['gm-contracts']);
      const position = Number(document.getElementById('gm-agent-position').value);
      await gm.InitFreeAgentGrid(position, grids['gm-agents']);
      await gm.FillFreeAgentGrid(0, position, grids['gm-agents']);
      note('gm-salary', 'Salaries ' + (await gm.get('TotalSalary')));
    });
  }
  document.getElementById('gm-agent-position').addEventListener('change', () => showContracts());

  // The ask of the chosen player: years and money chosen to match it.
  async function ask(grid, member, years, salary) {
    const id = grids[grid].chosen(0);
    if (id === null) return 'Choose a player first';
    const page = {numYears: 0, nValue: ''};
    await office.gm[member](Number(id), page);
    document.getElementById(years).value = String(Math.min(Math.max(Number(page.numYears), 1), 5));
    await salaries(document.getElementById(salary), money(page.nValue));
    return 'He asks ' + page.numYears + ' years at ' + page.nValue;
  }
  const answers = {0: 'He turned the offer down', 1: 'He wants more', 2: 'Signed'};

  function agentAsk() {
    return step('gc-note', 'The ask cannot be read', () => ask('gm-agents', 'GetFreeAgentAsk', 'gm-agent-years', 'gm-agent-salary'));
  }
  function contractAsk() {
    return step('gc-note', 'The ask cannot be read', () => ask('gm-contracts', 'GetPlayerAsk', 'gm-contract-years', 'gm-contract-salary'));
  }

  function sign() {
    return step('gc-note', 'The player cannot be signed', async () => {
      const id = grids['gm-agents'].chosen(0);
      if (id === null) return 'Choose a player first';
      const salary = document.getElementById('gm-agent-salary');
      if (!salary.options.length) await salaries(salary, 0);
      const result = Number(await office.gm.SignFreeAgent(
        Number(id), Number(document.getElementById('gm-agent-years').value), Number(salary.value)));
      await showContracts();
      return answers[result] || 'He did not sign';
    });
  }

  function offer() {
    return step('gc-note', 'The contract cannot be offered', async () => {
      const id = grids['gm-contracts'].chosen(0);
      if (id === null) return 'Choose a player first';
      const salary = document.getElementById('gm-contract-salary');
      if (!salary.options.length) await salaries(salary, 0);
      // A draft pick not signed yet is offered as a rookie.
      const row = grids['gm-contracts'].selected;
      const rookie = grids['gm-contracts'].GetCellText(row, 1, 1) === '1' ? 0 : 1;
      const result = await office.gm.OfferContract(
        Number(id), Number(document.getElementById('gm-contract-years').value), Number(salary.value), rookie);
      if (hockey.code() === 1) return 'He is not on your roster';
      await showContracts();
      return answers[Number(result)] || 'He did not sign';
    });
  }

  function release() {
    return step('gc-note', 'The player cannot be released', async () => {
      const id = grids['gm-contracts'].chosen(0);
      if (id === null) return 'Choose a player first';
      await office.gm.ReleaseToFreeAgent(Number(id));
      if (hockey.code() === 1) return 'He is not on your roster';
      await showContracts();
      return 'Released';
    });
  }

  function autoSign(member) {
    return step('gc-note', 'The contracts cannot be signed', async () => {
      await office.gm[member]();
      await showContracts();
      return 'Signed';
    });
  }

  // --- Managers, progress and practice -------------------------------
  const year = () => 2002 + Number(document.getElementById('gm-practice-month').dataset.years || 1);
  // Each part on its own: one the program refuses says so and the others show.
  async function showLeague() {
    const gm = office.gm;
    const refused = [];
    const part = async (what, run) => {
      try { await run(); } catch (e) { refused.push(what + ': ' + hockeyPages.why(e)); }
    };
    await part('The managers cannot be ranked', async () => {
      const best = {NumGM: 3, aGM: [0, 1, 2].map(() => ({Name: '', Exp: 0, nTeamID: 0}))};
      await gm.GetGMRankings(best);
      note('gm-best', best.aGM.slice(0, Number(best.NumGM)).map((m) => m.Name + ' (' + m.nTeamID + ')').join(', '));
      await gm.InitGMRankingsGrid(grids['gm-rankings']);
      await gm.FillGMRankingsGrid(grids['gm-rankings']);
    });
    await part('The books cannot be read', async () => {
      const teams = document.getElementById('gm-books-team');
      if (!teams.options.length) fill(teams, await office.manager.GetTeamList());
      await otherBooks();
    });
    await part('The players cannot be listed', progress);
    await part('The practice cannot be read', async () => {
      const month = document.getElementById('gm-practice-month');
      if (!month.options.length) {
        for (let m = 1; m <= 12; ++m) month.add(new Option(String(m), String(m)));
        for (let d = 1; d <= 31; ++d) document.getElementById('gm-practice-day').add(new Option(String(d), String(d)));
      }
      month.dataset.years = String(await gm.get('YearsInLeague'));
      await practice();
    });
    note('gl-note', refused.join('; '));
  }
  async function otherBooks() {
    const page = {nSeasonPrice: 0, nPlayoffPrice: 0, nYearlyRevenue: '', nYearlyExpense: ''};
    await office.gm.GetTeamFinancial(Number(document.getElementById('gm-books-team').value), page);
    note('gm-other-books', 'revenue ' + page.nYearlyRevenue + ', expenses ' + page.nYearlyExpense +
         ', tickets ' + page.nSeasonPrice);
  }
  async function progress() {
    const gm = office.gm;
    const position = Number(document.getElementById('gm-progress-position').value);
    const team = Number(await gm.get('UserTeam'));
    await gm.InitProgressGrid(1, position, grids['gm-progress']);
    await gm.FillProgressGrid(1, team, position, grids['gm-progress']);
    await gm.RefreshProgressGrid(position, grids['gm-progress']);
  }
  const day = () => [year(), Number(document.getElementById('gm-practice-month').value),
                     Number(document.getElementById('gm-practice-day').value)];
  async function practice() {
    document.getElementById('gm-practice').value = String(await office.gm.get('PracticeType', ...day()));
  }
  document.getElementById('gm-books-team').addEventListener('change', () => step('gl-note', 'The books cannot be read', otherBooks));
  document.getElementById('gm-progress-position').addEventListener('change', () => step('gl-note', 'The players cannot be listed', progress));
  for (const id of ['gm-practice-month', 'gm-practice-day'])
    document.getElementById(id).addEventListener('change', () => step('gl-note', 'The practice cannot be read', practice));
  document.getElementById('gm-practice').addEventListener('change', (e) => {
    const type = Number(e.target.value);
    step('gl-note', 'The practice cannot be set', async () => {
      await office.gm.put('PracticeType', ...day(), type);
      await practice();
      return 'Practice set';
    });
  });

  // --- Rookie draft ---------------------------------------------------
  let inDraft = false;
  async function showDraft() {
    await step('gr-note', 'The draft cannot be shown', async () => {
      if (!inDraft) {
        await office.gm.EnterRookieDraft();
        inDraft = true;
      }
      await draftGrids();
    });
  }

  async function draftGrids() {
    const gm = office.gm;
    const goalies = Number(document.getElementById('gm-rookie-position').value) === 1;
    await gm.InitRookieGrid(goalies ? 1 : 0, grids['gm-rookies']);
    await gm.FillRookieGrid(0, goalies ? 0 : 1, grids['gm-rookies']);
    const round = Number(await gm.get('RookieDraftRound'));
    const info = {nNumTeams: 0, aInfo: []};
    for (let i = 0; i < 64; ++i) info.aInfo.push({nTeam: -1, nPlayer: ''});
    await gm.RookieDraftInfo(Math.min(round, 4), info);
    const picks = info.aInfo.slice(0, Number(info.nNumTeams)).filter((p) => p.nPlayer)
      .map((p) => p.nTeam + ': ' + p.nPlayer);
    note('gm-round', round >= 5 ? 'The draft is over' : 'Round ' + (round + 1) + (picks.length ? ', picks ' + picks.join('; ') : ''));
  }
  document.getElementById('gm-rookie-position').addEventListener('change', () => step('gr-note', 'The rookies cannot be listed', draftGrids));

  function draftPick() {
    return step('gr-note', 'The rookie cannot be picked', async () => {
      const id = grids['gm-rookies'].chosen(0);
      if (id === null) return 'Choose a rookie first';
      const type = Number(document.getElementById('gm-rookie-position').value) === 1 ? 0 : 1;
      await office.gm.SignRookie(type, Number(id));
      const over = hockey.code() === 1;
      await draftGrids();
      return over ? 'The draft is over' : 'Picked';
    });
  }

  function draftAuto(member) {
    return step('gr-note', 'The draft cannot go on', async () => {
      await office.gm[member]();
      const over = hockey.code() === 1;
      await draftGrids();
      return over ? 'The draft is over' : '';
    });
  }

  function draftScouting() {
    return step('gr-note', 'The scouting cannot be read', async () => {
      await office.gm.RefreshScoutingReport();
      await draftGrids();
      return 'Scouting report refreshed';
    });
  }

  function draftLeave() {
    return step('gm-note', 'The draft cannot be finished', async () => {
      if (inDraft) await office.gm.ExitRookieDraft();
      inDraft = false;
      hockeyPages.show('gm');
    });
  }

  document.getElementById('franchise').onshow = () => showCreation();
  document.getElementById('fantasy').onshow = () => showFantasy();
  document.getElementById('gm').onshow = () => showOffice();
  document.getElementById('gm-contracts-screen').onshow = () => showContracts();
  document.getElementById('gm-draft').onshow = () => showDraft();
  document.getElementById('gm-league').onshow = () => showLeague();

  Object.assign(events, {
    FantasyDraftCompleted() { note('fd-note', 'The draft is complete'); },
    FantasyDraftTeamPositionsChanged() { if (drafting) fantasyGrids().catch(() => {}); },
  });

  return {central, create, load, leaveCreation, fantasyPick, fantasyAuto, fantasyLeave, fantasyOrder, leaveOffice,
          upgrade, prices, tvContract, agentAsk, contractAsk, sign, offer, release, autoSign,
          draftPick, draftAuto, draftScouting, draftLeave};
})();

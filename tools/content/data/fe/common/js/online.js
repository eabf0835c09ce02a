// The online screens: a game hosted or joined over the network (by address
// or from the server list), its lobby with the chat, the players and the
// match's set-up agreed with the other side, and the online league's client
// and commissioner. They reach the comm object and the league objects by
// member name; a refusal or a failed join says why on the page.
const hockeyOnline = (() => {
  const screens = `
<section class="screen" id="online">
  <h2>Online</h2>
  <div class="row"><label for="on-name">Your chat name</label><input id="on-name" maxlength="12"></div>
  <div class="row"><label for="on-comm">Network</label><select id="on-comm"></select></div>
  <div class="row"><label for="on-connection">Connection</label>
    <select id="on-connection"><option value="0">Standard</option><option value="1">Lockstep in every game</option></select></div>
  <div class="row"><label>This machine</label><span class="value" id="on-local"></span></div>
  <h3>Host a game</h3>
  <div class="row"><label for="on-game">Game name</label><input id="on-game" maxlength="15" value="Hockey"></div>
  <div class="row"><label for="on-password">Password</label><input id="on-password" maxlength="15"></div>
  <div class="row"><label for="on-allowed">Only this address may join</label><input id="on-allowed" maxlength="15"></div>
  <div class="row"><label for="on-min">Players</label><span><select id="on-min"></select><select id="on-max"></select></span></div>
  <div class="row"><label for="on-locked">Sides</label>
    <select id="on-locked"><option value="1">Host at home, guest away</option><option value="0">Either side</option></select></div>
  <button data-press="on-host" onclick="hockeyOnline.host()">Host the game</button>
  <h3>Join a game</h3>
  <div class="row"><label for="on-address">Host's address (and port)</label><input id="on-address" maxlength="99"></div>
  <div class="row"><label for="on-join-password">Password</label><input id="on-join-password" maxlength="15"></div>
  <button data-press="on-join" onclick="hockeyOnline.join()">Join the game</button>
  <button data-press="on-add" onclick="hockeyOnline.addServer()">Keep the address in the server list</button>
  <table class="grid" id="on-servers"></table>
  <button data-press="on-join-selected" onclick="hockeyOnline.joinSelected()">Join the chosen server</button>
  <button data-press="on-find" onclick="hockeyOnline.find()">Find a game on the network</button>
  <button data-press="on-league" onclick="hockeyPages.show('online-league')">Online league</button>
  <button data-press="on-back" data-back onclick="hockeyOnline.leave()">Back</button>
  <div class="note" id="on-note"></div>
</section>

<section class="screen" id="online-joining">
  <h2>Joining</h2>
  <div class="row"><label>Host</label><span class="value" id="oj-host"></span></div>
  <button data-press="oj-cancel" data-back onclick="hockeyOnline.cancelJoin()">Cancel</button>
</section>

<section class="screen" id="online-lobby">
  <h2>Online game</h2>
  <div class="row"><label>You</label><span class="value" id="ol-role"></span></div>
  <div class="row"><label>Game</label><span class="value" id="ol-league"></span></div>
  <div class="row"><label>Players</label><span class="value" id="ol-users"></span></div>
  <div class="chat" id="ol-chat"></div>
  <div class="row"><label for="ol-say">Say</label><input id="ol-say" maxlength="80"></div>
  <button data-press="ol-send" onclick="hockeyOnline.say()">Send</button>
  <div class="row"><label for="ol-side">Your side</label><select id="ol-side"></select></div>
  <div class="row"><label for="ol-team">Your team</label><select id="ol-team"></select></div>
  <div class="row"><label>Match</label><span class="value" id="ol-match"></span></div>
  <div class="row"><label for="ol-device">You play with</label>
    <select id="ol-device"><option value="0">The keyboard</option>
      <option value="1">Pad 1</option><option value="2">Pad 2</option></select></div>
  <button data-press="ol-ready" onclick="hockeyOnline.ready()">Ready</button>
  <button data-press="ol-unready" onclick="hockeyOnline.unready()">Not ready</button>
  <button data-press="ol-leave" data-back onclick="hockeyOnline.leaveGame()">Leave the game</button>
  <div class="note" id="ol-note"></div>
</section>

<section class="screen" id="online-league">
  <h2>Online league</h2>
  <h3>Be the commissioner</h3>
  <div class="row"><label for="og-kind">Your hosted leagues</label><select id="og-kind"></select></div>
  <table class="grid" id="og-hosted"></table>
  <button data-press="og-teams" onclick="hockeyOnline.showTeams()">The chosen league's players</button>
  <div class="row"><label for="og-cteam">Team</label><select id="og-cteam"></select></div>
  <div class="row"><label for="og-ccontrol">Played by</label><select id="og-ccontrol"></select></div>
  <div class="row"><label for="og-cuser">Player's name</label><input id="og-cuser" maxlength="21"></div>
  <div class="row"><label for="og-cpassword">Team password</label><input id="og-cpassword" type="password" maxlength="8"></div>
  <button data-press="og-cteam-keep" onclick="hockeyOnline.keepTeam()">Keep the team's player</button>
  <div class="row"><label>The league</label><span class="value" id="og-state"></span></div>
  <button data-press="og-day" onclick="hockeyOnline.showResults()">Today's games</button>
  <table class="grid" id="og-results"></table>
  <div class="row"><label for="og-commish-password">Password</label><input id="og-commish-password" maxlength="15"></div>
  <button data-press="og-serve" onclick="hockeyOnline.serve()">Host the chosen league</button>
  <button data-press="og-stop" onclick="hockeyOnline.stopServing()">Stop hosting</button>
  <div class="chat" id="og-chat"></div>
  <div class="row"><label for="og-say">Say</label><input id="og-say" maxlength="80"></div>
  <button data-press="og-send" onclick="hockeyOnline.sayLeague()">Send</button>
  <h3>Play in a league</h3>
  <div class="row"><label for="og-join-kind">League kind</label><select id="og-join-kind"></select></div>
  <div class="row"><label for="og-name">League name</label><input id="og-name" maxlength="40"></div>
  <div class="row"><label for="og-address">Commissioner's address</label><input id="og-address" maxlength="99"></div>
  <div class="row"><label for="og-password">Password</label><input id="og-password" maxlength="15"></div>
  <button data-press="og-join" onclick="hockeyOnline.joinLeague()">Join the league</button>
  <div class="row"><label>League</label><span class="value" id="og-status"></span></div>
  <button data-press="og-download" onclick="hockeyOnline.request('GetLeagueData')">Download the league</button>
  <button data-press="og-update" onclick="hockeyOnline.request('GetLeagueUpdate')">Send my games and fetch the results</button>
  <button data-press="og-list" onclick="hockeyOnline.request('GetLeagueGameList')">Fetch today's games</button>
  <table class="grid" id="og-games"></table>
  <div class="row"><label for="og-offer">Team to take</label><select id="og-offer"></select></div>
  <div class="row"><label for="og-team-password">Team password</label><input id="og-team-password" maxlength="8"></div>
  <button data-press="og-checkout" onclick="hockeyOnline.checkOut()">Check out the team</button>
  <div class="row"><label>Your teams</label><span class="value" id="og-mine"></span></div>
  <table class="grid" id="og-held"></table>
  <button data-press="og-checkin" onclick="hockeyOnline.checkIn()">Check in the chosen team</button>
  <div class="row"><label>Team</label><span class="value" id="og-team"></span></div>
  <h3>Your next league game</h3>
  <button data-press="og-next" onclick="hockeyOnline.nextGame()">Find my next game</button>
  <div class="row"><label>Next game</label><span class="value" id="og-next-game"></span></div>
  <button data-press="og-game-host" onclick="hockeyOnline.hostLeagueGame()">Host the game</button>
  <div class="row"><label for="og-game-address">The other player's address</label><input id="og-game-address" maxlength="99"></div>
  <button data-press="og-game-join" onclick="hockeyOnline.joinLeagueGame()">Join the other player's game</button>
  <button data-press="og-leave" onclick="hockeyOnline.leaveLeague()">Leave the league</button>
  <button data-press="og-back" data-back onclick="hockeyOnline.leaveLeagueScreen()">Back</button>
  <div class="note" id="og-note"></div>
</section>`;
  document.body.insertAdjacentHTML('beforeend', screens);

  const $ = (id) => document.getElementById(id);
  const root = hockeyPages.root;
  const why = hockeyPages.why;
  const say = (note, text) => { $(note).textContent = text; };
  const pairs = hockeyPages.pairs;
  const fill = hockeyPages.fill;

  let commObject = null;
  const comm = async () => {
    if (!commObject) commObject = await root.get('CommInterface');
    return commObject;
  };

  // What the comm object's success values say (the members' out value).
  const refusals = {
    1: 'the network is not available',
    2: 'the game needs a name of at most 15 characters',
    3: 'the password is longer than 15 characters',
    4: 'the players or the sides cannot be used',
    5: 'the game could not be opened on this machine',
    6: "type the host's address",
    7: 'choose a server first',
  };
  // Why a join ended without a connection (the object's join error).
  const joinErrors = {
    2: 'the join was cancelled',
    3: 'the host speaks another version of the game',
    4: 'the host refused the join (its game, password or players)',
    9: 'the host refused the join',
    6: 'the host did not answer',
  };
  const refusal = (code) => refusals[code] || 'error ' + code;

  // ---- the online screen ----
  const servers = new hockeyPages.Grid($('on-servers'));
  let serverGrid = false;

  async function showOnline() {
    try {
      const c = await comm();
      if (!Number(await c.IsCommAvailable())) throw new Error(refusals[1]);
      $('on-name').value = String(await c.get('ChatName') || '');
      // A type's text, or what type 0 is where the texts lack it.
      fill($('on-comm'), pairs(await c.GetCommTypeList())
        .map(([v, t]) => [v, t || (v === '0' ? 'Internet or local network' : 'Type ' + v)]));
      $('on-comm').value = String(await c.get('CommType'));
      $('on-connection').value = String(await c.get('ConnectionType'));
      $('on-local').textContent = String(await c.GetLocalIPAddress() || '');
      const low = Number(await c.GetPlayerRangeMin()), high = Number(await c.GetPlayerRangeMax());
      const range = [];
      for (let n = low; n <= high; ++n) range.push([String(n), String(n)]);
      fill($('on-min'), range);
      fill($('on-max'), range);
      if (!$('on-address').value) $('on-address').value = String(await c.GetLastIPAddress() || '');
      // The server list: the program defines its columns; the rows are the
      // addresses a person keeps.
      if (!serverGrid) {
        await c.InitServerGrid(servers, 0, 0);
        serverGrid = true;
      }
      await c.RefreshServerGrid();
    } catch (e) {
      say('on-note', 'The network cannot be used: ' + why(e));
    }
  }

  async function change(member, value) {
    try {
      await (await comm()).put(member, value);
    } catch (e) {
      say('on-note', why(e));
    }
  }
  $('on-name').addEventListener('change', (e) => change('ChatName', e.target.value));
  $('on-comm').addEventListener('change', (e) => change('CommType', Number(e.target.value)));
  $('on-connection').addEventListener('change',
                                      (e) => change('ConnectionType', Number(e.target.value)));

  // The lobby of a game this machine hosts (host) or joined.
  let hosting = false;

  async function host() {
    say('on-note', 'Opening the game...');
    try {
      const c = await comm();
      const success = Number(await c.CreateGame($('on-game').value, $('on-allowed').value,
                                                $('on-password').value, Number($('on-min').value),
                                                Number($('on-max').value),
                                                Number($('on-locked').value)));
      if (success !== 0) {
        say('on-note', 'The game cannot be hosted: ' + refusal(success));
        return;
      }
      hosting = true;
      leagueGame = null;
      agreed = false;
      say('on-note', '');
      hockeyPages.show('online-lobby');
    } catch (e) {
      say('on-note', 'The game cannot be hosted: ' + why(e));
    }
  }

  // A join answers at once; its outcome comes as "ClientConnected" or
  // "ClientConnectFailed" while the joining screen shows.
  async function startJoin(joining) {
    say('on-note', 'Joining...');
    try {
      const success = Number(await joining(await comm()));
      if (success !== 0) {
        say('on-note', 'The game cannot be joined: ' + refusal(success));
        return;
      }
      hosting = false;
      leagueGame = null;
      agreed = false;
      $('oj-host').textContent = $('on-address').value;
      hockeyPages.show('online-joining');
    } catch (e) {
      say('on-note', 'The game cannot be joined: ' + why(e));
    }
  }
  const join = () => startJoin((c) => c.JoinServer($('on-address').value,
                                                   $('on-join-password').value, 0, 0));
  const joinSelected = () => startJoin((c) => c.JoinSelectedServer($('on-join-password').value));

  function addServer() {
    const address = $('on-address').value.trim();
    if (!address) {
      say('on-note', "Type the host's address first");
      return;
    }
    const row = servers.GetRowCount();
    servers.SetCell(row, 0, address, -1);
    servers.SetCell(row, 0, address, 1);
    say('on-note', '');
  }

  // No game is announced on the network by this program: finding only keeps
  // the password for the join that follows.
  async function find() {
    try {
      const success = Number(await (await comm()).FindAndJoinServer($('on-join-password').value));
      say('on-note', success === 1 ? 'No game was found: join one by its address'
                                   : 'No game can be found: ' + refusal(success));
    } catch (e) {
      say('on-note', why(e));
    }
  }

  async function cancelJoin() {
    try {
      await (await comm()).CancelJoinServer();
    } catch (e) {
      say('on-note', why(e));
    }
  }

  async function leave() {
    try {
      if (serverGrid) await (await comm()).ShutdownServerGrid();
      serverGrid = false;
    } catch (e) {
      say('on-note', why(e));
    }
    hockeyPages.show('menu');
  }

  // ---- the lobby ----
  let setup = null;   // the online exhibition's provider and game data
  let started = false; // the match of this set-up was handed to the executor
  // The online league's game the lobby is for (null: an exhibition): the
  // joined league's kind and name, the side played here and the
  // commissioner's address, to send the game to afterwards.
  let leagueGame = null;
  let agreed = false; // the match's set-up has come to this machine

  async function onlineSetup() {
    if (!setup) {
      setup = (async () => {
        const server = await root.get('LeagueServerInterface');
        // A league game is the joined league's, already open here.
        if (!leagueGame) await server.LoadLeagueInternal(1, '');
        const league = await server.get('LeagueDispatch');
        const provider = await league.get('ProviderInterface');
        await provider.EnterSetup();
        if (hockey.code() === 1)
          throw new Error(leagueGame ? "the league's game is not today's" : 'the game has no session');
        return {provider, gameData: await provider.get('GameDataInterface'),
                manager: await league.get('ManagerInterface')};
      })();
      setup.catch(() => { setup = null; });
    }
    return setup;
  }

  // "^d^#" separates the fields of the chat and the users.
  const fields = (text) => (text ? String(text).split('^d^#') : []);

  async function showUsers() {
    const users = fields(await (await comm()).GetGameChatUsers());
    const names = [];
    for (let i = 0; i + 2 < users.length; i += 3) names.push(users[i + 2]);
    $('ol-users').textContent = names.join(', ');
    // The other player, for the game's report.
    const c = await comm();
    const me = String(await c.get('ChatName'));
    const other = names.find((n) => n !== me);
    if (other) await c.put('OpponentPlayerID', other);
    return names;
  }

  // The unread lines, each type, sender and text.
  async function showChat(id) {
    const lines = fields(await (await comm()).GetGameChat());
    const chat = $(id);
    for (let i = 0; i + 2 < lines.length; i += 3) {
      const line = document.createElement('div');
      line.textContent = lines[i + 2];
      chat.appendChild(line);
    }
    chat.scrollTop = chat.scrollHeight;
  }

  const teamKey = ['HomeTeam', 'AwayTeam'];
  async function showMatch() {
    const {gameData} = await onlineSetup();
    const names = [];
    for (const side of [0, 1]) {
      const teams = pairs(await gameData.GetTeamList(side));
      const team = String(await gameData.get(teamKey[side]));
      const shown = teams.find(([v]) => v === team);
      names.push(shown ? shown[1] : '-');
      if (side === Number($('ol-side').value)) {
        fill($('ol-team'), teams);
        $('ol-team').value = team;
      }
    }
    $('ol-match').textContent = names.join(' - ');
  }

  async function showLobby() {
    try {
      const c = await comm();
      started = false;
      $('ol-chat').textContent = '';
      $('ol-role').textContent = (await c.get('ChatName')) +
          (hosting ? ', hosting on ' + (await c.GetLocalIPAddress()) : ', joined');
      showGameKind();
      // A league game's teams are the league's: only the side is the person's.
      $('ol-team').disabled = !!leagueGame;
      await c.InitGameChat();
      await c.InitGameReporter();
      await c.put('IsGameHost', hosting ? 1 : 0);
      await c.put('MyPlayerID', String(await c.get('ChatName')));
      const {gameData} = await onlineSetup();
      const sides = [];
      for (const side of [0, 1])
        if (Number(await gameData.CanSelectSide(side)) && (!leagueGame || leagueGame.side === side))
          sides.push([String(side), side ? 'Away' : 'Home']);
      fill($('ol-side'), sides);
      $('ol-side').value = hosting ? sides[0][0] : sides[sides.length - 1][0];
      await showUsers();
      await showMatch();
      say('ol-note', '');
    } catch (e) {
      say('ol-note', 'The game cannot be set up: ' + why(e));
    }
  }

  function showGameKind() {
    $('ol-league').textContent = !leagueGame ? 'An exhibition'
      : 'A game of the league ' + leagueGame.name +
        (agreed ? ', its set-up received' : ', waiting for its set-up');
  }

  async function sayLine(field = 'ol-say', note = 'ol-note') {
    const text = $(field).value;
    if (!text) return;
    try {
      await (await comm()).SendGameChat(0, text);
      $(field).value = '';
    } catch (e) {
      say(note, why(e));
    }
  }

  async function setupStep(what, step) {
    try {
      await step((await onlineSetup()).gameData);
    } catch (e) {
      say('ol-note', what + ': ' + why(e));
    }
  }
  $('ol-team').addEventListener('change', (e) => {
    const side = Number($('ol-side').value), team = Number(e.target.value);
    setupStep('The team cannot be chosen', (g) => g.put(teamKey[side], team));
  });
  $('ol-side').addEventListener('change', () => showMatch().catch(() => {}));

  // The person's device takes the side's first slot (a game starts once
  // every machine in it holds a slot and is ready), then the side is ready.
  function ready() {
    say('ol-note', 'Waiting for the other side...');
    return setupStep('The game cannot be readied', async (g) => {
      await g.SetControllerToSlot(Number($('ol-side').value), Number($('ol-device').value), 0);
      await g.ReadyGame();
    });
  }
  function unready() {
    say('ol-note', '');
    return setupStep('The game cannot be unreadied', (g) => g.UnReadyGame());
  }

  async function leaveGame() {
    try {
      const c = await comm();
      await c.ShutdownGameChat();
      await c.ReportNoStart();
      await c.PurgeGameReporter();
      if (setup) await (await setup).provider.ExitSetup(1);
    } catch (e) {
      say(leagueGame ? 'og-note' : 'on-note', why(e));
    }
    setup = null;
    hockeyPages.show(leagueGame ? 'online-league' : 'online');
  }

  // Both sides agreed: the match is handed to the executor, once (the set-up
  // says "ExecuteGame" at each of its polls until the match starts).
  async function execute() {
    if (started || !setup) return;
    started = true;
    try {
      const {provider} = await setup;
      const c = await comm();
      await c.ShutdownGameChat();
      await provider.ExitSetup(0);
      setup = null;
      // A league game is reported to the joined league by the page that
      // comes back (as any league game), which also keeps where to send it.
      if (leagueGame) {
        const {kind, name, address} = leagueGame;
        await root.put('OnlinGameState', JSON.stringify({kind, name, address}));
        await root.put('BrowserState', 'league:' + kind + ':' + name);
      } else {
        await root.put('BrowserState', 'online');
      }
      const server = await root.get('ExecutorServerInterface');
      await server.LoadExecutorInternal(0);
      await (await server.get('ExecutorDispatch')).ExecuteGame(null, null);
    } catch (e) {
      say('ol-note', 'The match cannot start: ' + why(e));
    }
  }

  // ---- the online league ----
  const hostedKinds = [[11, 'Season'], [13, 'Playoffs'], [15, 'Tournament'], [17, 'Elite league'],
                       [19, 'Liiga'], [21, 'Group league']];
  for (const [kind, text] of hostedKinds) {
    $('og-kind').add(new Option(text, String(kind)));
    $('og-join-kind').add(new Option(text, String(kind + 1)));
  }
  const hosted = new hockeyPages.Grid($('og-hosted'));
  const games = new hockeyPages.Grid($('og-games'));
  const held = new hockeyPages.Grid($('og-held'));
  const results = new hockeyPages.Grid($('og-results'));
  // A game's row chosen in the list chooses the team it offers.
  games.onchoose = () => { $('og-offer').value = games.chosen(0); };
  const leagueServer = () => root.get('LeagueServerInterface');
  let joiningLeague = false; // the join under way is a league's
  let update = null;         // the joined league's update object

  async function showHosted() {
    try {
      await (await leagueServer()).InitOnlineLeagueGrid(hosted, Number($('og-kind').value));
      if (!hosted.GetRowCount()) say('og-note', 'No hosted league of this kind is saved');
    } catch (e) {
      say('og-note', 'The leagues cannot be listed: ' + why(e));
    }
  }
  $('og-kind').addEventListener('change', () => showHosted());

  async function showLeagueScreen() {
    say('og-note', '');
    if (!$('og-address').value)
      $('og-address').value = String(await (await comm()).GetLastIPAddress() || '');
    await showHosted();
  }

  // The hosted league's season central: its teams' players, whether teams
  // are out, and today's results. While the league is served it is the one
  // open; before, the chosen one is opened.
  let commissioner = null;
  let serving = false;
  let teamNames = {};
  const many = (n, make) => Array.from({length: n}, make);

  async function openHosted() {
    const server = await leagueServer();
    if (!serving) {
      const id = hosted.chosen(0);
      if (!id) throw new Error('choose a league first');
      await server.LoadLeagueInternal(Number($('og-kind').value), id);
      if (hockey.code() === 1) throw new Error('the league cannot be opened');
    }
    const league = await server.get('LeagueDispatch');
    const m = league ? await league.get('ManagerInterface') : null;
    if (!m || !Number(await m.isOnline()) || !Number(await m.IsCommissioner()))
      throw new Error('it is not an online league hosted here');
    commissioner = m;
    teamNames = {};
    for (const [v, t] of pairs(await m.GetTeamList())) teamNames[v] = t;
    return m;
  }

  async function showTeams() {
    try {
      const m = await openHosted();
      fill($('og-cteam'), Object.entries(teamNames));
      fill($('og-ccontrol'), pairs(await m.GetControlTypeList())
        .map(([v, t]) => [v, t || (v === '0' ? 'The computer' : 'A person')]));
      await showTeamPlayer();
      await showHostedLeague();
      say('og-note', '');
    } catch (e) {
      say('og-note', "The league's teams cannot be shown: " + why(e));
    }
  }

  async function showTeamPlayer() {
    const team = Number($('og-cteam').value);
    $('og-ccontrol').value = String(Number(await commissioner.get('HumanControlled', team)));
    $('og-cuser').value = String(await commissioner.get('UserName', team) || '');
    $('og-cpassword').value = String(await commissioner.get('UserPassword', team) || '');
  }
  $('og-cteam').addEventListener('change', () => {
    if (commissioner) showTeamPlayer().catch((e) => say('og-note', why(e)));
  });

  // Who plays the team and the password its check-out asks, kept in the
  // league (a client reads them when it downloads it).
  async function keepTeam() {
    try {
      if (!commissioner) throw new Error("show the league's players first");
      const team = Number($('og-cteam').value);
      await commissioner.put('HumanControlled', team, Number($('og-ccontrol').value));
      await commissioner.put('UserName', team, $('og-cuser').value);
      await commissioner.put('UserPassword', team, $('og-cpassword').value);
      await commissioner.Save();
      if (hockey.code() === 1) throw new Error('the league cannot be saved');
      await showTeamPlayer();
      say('og-note', 'Kept: ' + teamNames[team] + ' played by ' +
          ($('og-cuser').value || (Number($('og-ccontrol').value) ? 'a person' : 'the computer')));
    } catch (e) {
      say('og-note', "The team's player cannot be kept: " + why(e));
    }
  }

  // Whether the players have teams out.
  async function showHostedLeague() {
    $('og-state').textContent = Number(await commissioner.AreAllTeamsCheckedIn())
      ? 'Every team is checked in' : 'Some teams are checked out';
  }

  // Today's games with the scores of those played (here or sent by the
  // players).
  async function showResults() {
    try {
      if (!commissioner) throw new Error("show the league's players or host it first");
      await showDay(commissioner);
    } catch (e) {
      say('og-note', "Today's games cannot be shown: " + why(e));
    }
  }

  async function showDay(m) {
    const side = () => ({nTeamID: -1, aGoals: many(5, () => -1)});
    const day = {nNumGames: 0, aGames: many(16, () => ({nGameID: -1, oTeamA: side(), oTeamB: side()}))};
    await m.GetDayGameResults(Number(await m.get('CurrentYear')), Number(await m.get('CurrentMonth')),
                              Number(await m.get('CurrentDay')), day);
    results.ResetColumns();
    ['Away', 'Home', 'Score'].forEach((h, c) => results.SetColumn(c, h));
    results.ClearRows();
    day.aGames.slice(0, day.nNumGames).forEach((g, row) => {
      const away = g.oTeamB, home = g.oTeamA;
      const score = home.aGoals[4] < 0 ? 'to play' : away.aGoals[4] + '-' + home.aGoals[4];
      [teamNames[away.nTeamID], teamNames[home.nTeamID], score].forEach((text, c) => {
        results.SetCell(row, c, String(text), -1);
        results.SetCell(row, c, String(g.nGameID), 1);
      });
    });
  }

  // The commissioner's league as the players' steps (told in the chat)
  // leave it: one reading at a time, and one more when a step came during it.
  let refreshing = false, again = false;
  async function refreshHosted() {
    if (!serving || !commissioner) return;
    if (refreshing) {
      again = true;
      return;
    }
    refreshing = true;
    try {
      do {
        again = false;
        await showHostedLeague();
      } while (again);
    } catch (e) {
      say('og-note', "The league's state cannot be shown: " + why(e));
    } finally {
      refreshing = false;
    }
  }

  async function serve() {
    const id = hosted.chosen(0);
    if (!id) {
      say('og-note', 'Choose a league first');
      return;
    }
    try {
      serving = false;
      await openHosted();
      const c = await comm();
      const success = Number(await c.CreateCommissioner($('og-commish-password').value));
      if (success !== 0) {
        say('og-note', 'The league cannot be hosted: ' + refusal(success));
        return;
      }
      serving = true;
      say('og-note', 'Hosting ' + id + ' on ' + (await c.GetLocalIPAddress()));
      await showHostedLeague();
      // Who comes, checks teams out and in and leaves: the server's notices.
      $('og-chat').textContent = '';
      await c.InitGameChat();
    } catch (e) {
      say('og-note', 'The league cannot be hosted: ' + why(e));
    }
  }

  async function stopServing() {
    try {
      const c = await comm();
      await c.ShutdownGameChat();
      await c.ShutdownCommissioner();
      serving = false;
      say('og-note', 'The league is no longer hosted');
    } catch (e) {
      say('og-note', why(e));
    }
  }

  // The league object of the joined kind: the league downloaded before,
  // loaded, or a new one joining to download it. Its update object lists
  // the games and checks teams out and in.
  let downloaded = false;
  async function openJoined(server) {
    const kind = Number($('og-join-kind').value);
    const loaded = await server.LoadLeagueInternal(kind, $('og-name').value)
      .then(() => hockey.code() !== 1, () => false);
    if (!loaded) await server.JoinLeagueInternal(kind);
    update = await (await server.get('LeagueDispatch')).get('UpdateInterface');
  }

  async function joinLeague() {
    if (!$('og-name').value) {
      say('og-note', "Type the league's name");
      return;
    }
    say('og-note', 'Joining...');
    try {
      const server = await leagueServer();
      downloaded = false;
      await openJoined(server);
      if (!update) throw new Error('the league kind cannot be joined');
      const success = Number(await (await comm()).JoinServer($('og-address').value,
                                                             $('og-password').value, 1, 0));
      if (success !== 0) {
        say('og-note', 'The league cannot be joined: ' + refusal(success));
        return;
      }
      joiningLeague = true;
    } catch (e) {
      say('og-note', 'The league cannot be joined: ' + why(e));
    }
  }

  async function joinedLeague() {
    joiningLeague = false;
    try {
      const c = await comm();
      await c.CreateOnlineLeagueClient();
      await update.EnterUpdate();
      // The league's chat: the commissioner's notices and its players' lines.
      $('og-chat').textContent = '';
      await c.InitGameChat();
      say('og-status', 'Joined');
      say('og-note', 'Download the league, or fetch its games');
    } catch (e) {
      say('og-note', why(e));
    }
  }

  async function request(member) {
    try {
      if (!update) throw new Error('join a league first');
      await (await comm())[member]();
      say('og-note', 'Asked the commissioner...');
    } catch (e) {
      say('og-note', why(e));
    }
  }

  // The page objects the update object writes into: every property made
  // first, as many game places as a day can have.
  const gameList = () => {
    const list = {};
    for (let i = 0; i < 64; ++i)
      list[String(i)] = {OwnerTeamID: -1, HomeTeamID: -1, AwayTeamID: -1, HomeUserName: '',
                         AwayUserName: '', IsAvailable: false};
    return {Games: list, NumGames: 0, Date: ''};
  };
  const fillGames = (grid, page) => {
    grid.ResetColumns();
    ['Offered team', 'Home', 'Home player', 'Away', 'Away player'].forEach((h, c) => grid.SetColumn(c, h));
    grid.ClearRows();
    for (let i = 0; i < page.NumGames; ++i) {
      const g = page.Games[String(i)];
      [g.OwnerTeamID, g.HomeTeamID, g.HomeUserName, g.AwayTeamID, g.AwayUserName].forEach((v, c) => {
        grid.SetCell(i, c, String(v), -1);
        grid.SetCell(i, c, String(g.OwnerTeamID), 1);
      });
    }
  };

  async function showGames() {
    if (!update) return;
    try {
      const all = gameList(), mine = gameList();
      await update.GetScheduledGames(all);
      await update.GetCheckedOutGames(mine);
      fillGames(games, all);
      fillGames(held, mine);
      // The teams on offer, by name once the league is here.
      const names = {};
      const m = await joinedManager().catch(() => null);
      if (m) for (const [v, t] of pairs(await m.GetTeamList())) names[v] = t;
      const offered = [];
      for (let i = 0; i < all.NumGames; ++i) {
        const g = all.Games[String(i)];
        const team = String(g.OwnerTeamID);
        if (!offered.some(([v]) => v === team)) offered.push([team, names[team] || 'Team ' + team]);
      }
      fill($('og-offer'), offered);
      const inUpdate = Number(await update.IsInUpdate());
      say('og-status', (inUpdate ? 'Joined, ' : '') + all.Date + ': ' + all.NumGames + ' games');
      say('og-mine', String(mine.NumGames));
    } catch (e) {
      say('og-note', 'The games cannot be shown: ' + why(e));
    }
  }

  async function showTeam(team) {
    const info = {nTeamID: -1, sFullTeamName: '', sCityName: '', sArenaName: ''};
    await update.GetTeamInfo(team, info);
    $('og-team').textContent = info.sFullTeamName ? info.sFullTeamName + ', ' + info.sArenaName : '';
  }

  async function checkOut() {
    const team = $('og-offer').value;
    if (!team || !update) {
      say('og-note', 'Choose a game first');
      return;
    }
    try {
      await showTeam(Number(team));
      // Every team may have one; a team without leaves the field empty.
      const password = $('og-team-password').value;
      const asks = Number(await update.TeamHasPassword(Number(team)));
      await update.AcquireTeam(Number(team), password);
      say('og-note', 'Checking the team out' + (asks && !password ? ' without a password...' : '...'));
    } catch (e) {
      say('og-note', why(e));
    }
  }

  async function checkIn() {
    const team = held.chosen(0);
    if (team === null || !update) {
      say('og-note', 'Choose one of your teams first');
      return;
    }
    try {
      await update.ReleaseTeam(Number(team));
      say('og-note', 'Checking the team in...');
    } catch (e) {
      say('og-note', why(e));
    }
  }

  // Leaving saves the joined league and ends the connection.
  async function leaveLeague() {
    try {
      if (update) {
        await update.GetLeagueID();
        await update.ExitUpdate();
      }
      const c = await comm();
      await c.ShutdownGameChat();
      await c.ShutdownOnlineLeagueClient();
    } catch (e) {
      say('og-note', why(e));
    }
    update = null;
  }

  // The joined league open here, by its season central.
  async function joinedManager() {
    const league = await (await leagueServer()).get('LeagueDispatch');
    const m = league ? await league.get('ManagerInterface') : null;
    if (!m || !Number(await m.isOnline()) || Number(await m.IsCommissioner()))
      throw new Error('download the league first');
    return m;
  }

  // Today's game of a team checked out here; online when the other team is
  // a person's on another machine.
  async function nextGame() {
    leagueGame = null;
    say('og-next-game', '');
    try {
      const m = await joinedManager();
      const names = {};
      for (const [v, t] of pairs(await m.GetTeamList())) names[v] = t;
      // Central's current team is then the first team checked out here.
      await m.EnterCentral();
      const game = {HomeTeamID: -1, AwayTeamID: -1};
      let online = false, homeHere = false;
      try {
        await m.GetNextGame(game);
        online = game.HomeTeamID >= 0 && Number(await m.IsOnlineNextGame()) === 1;
        homeHere = game.HomeTeamID >= 0 && Number(await m.get('HumanControlled', game.HomeTeamID)) === 1;
      } finally {
        await m.ExitCentral();
      }
      if (game.HomeTeamID < 0) {
        say('og-next-game', 'None today: check out a team of one of its games first');
        return;
      }
      const teams = names[game.AwayTeamID] + ' at ' + names[game.HomeTeamID];
      if (!online) {
        say('og-next-game', teams + ': not a game against another player');
        return;
      }
      leagueGame = {kind: Number($('og-join-kind').value), name: $('og-name').value,
                    address: $('og-address').value, side: homeHere ? 0 : 1};
      say('og-next-game', teams + ', against another player: one hosts it, the other joins');
    } catch (e) {
      say('og-note', 'The next game cannot be found: ' + why(e));
    }
  }

  // One session at a time: the commissioner's connection ends before the
  // game's opens (the game is sent to the league afterwards).
  async function toLeagueGame() {
    if (!leagueGame) throw new Error('find your next game first');
    await leaveLeague();
    agreed = false;
    return comm();
  }

  async function hostLeagueGame() {
    try {
      const c = await toLeagueGame();
      const success = Number(await c.CreateLeagueGame());
      if (success !== 0) throw new Error(refusal(success));
      hosting = true;
      hockeyPages.show('online-lobby');
    } catch (e) {
      say('og-note', 'The game cannot be hosted: ' + why(e));
    }
  }

  // Its outcome comes as a join's, while the joining screen shows.
  let joiningGame = false;
  async function joinLeagueGame() {
    try {
      const address = $('og-game-address').value;
      const c = await toLeagueGame();
      const success = Number(await c.JoinServer(address, '', 0, 1));
      if (success !== 0) throw new Error(refusal(success));
      hosting = false;
      joiningGame = true;
      $('oj-host').textContent = address;
      hockeyPages.show('online-joining');
    } catch (e) {
      say('og-note', 'The game cannot be joined: ' + why(e));
    }
  }

  async function leaveLeagueScreen() {
    try {
      await (await leagueServer()).ShutdownOnlineLeagueGrid();
    } catch (e) {
      say('og-note', why(e));
    }
    hockeyPages.show('online');
  }

  $('online-league').onshow = () => showLeagueScreen();
  $('online').onshow = () => showOnline();
  $('online-lobby').onshow = () => showLobby();

  // The page's events, each added to a handler the main page may have.
  const inLobby = () => $('online-lobby').classList.contains('shown');
  const handlers = {
    ChatNameChanged() {
      comm().then((c) => c.get('ChatName')).then((n) => { $('on-name').value = String(n || ''); })
        .catch(() => {});
    },
    CommTypeChanged() {
      comm().then((c) => c.get('CommType')).then((t) => { $('on-comm').value = String(t); })
        .catch(() => {});
    },
    ConnectionTypeChanged() {
      comm().then((c) => c.get('ConnectionType'))
        .then((t) => { $('on-connection').value = String(t); }).catch(() => {});
    },
    ClientConnected() {
      joiningGame = false;
      if (joiningLeague) joinedLeague();
      else hockeyPages.show('online-lobby');
    },
    ClientConnectFailed() {
      const league = joiningLeague, game = joiningGame;
      joiningLeague = joiningGame = false;
      comm().then((c) => c.JoinError()).then((code) => {
        const text = joinErrors[Number(code)] || 'error ' + code;
        if (league) {
          say('og-note', 'The league cannot be joined: ' + text);
          return;
        }
        if (game) {
          hockeyPages.show('online-league');
          say('og-note', 'The game cannot be joined: ' + text);
          return;
        }
        hockeyPages.show('online');
        say('on-note', 'The game cannot be joined: ' + text);
      }).catch((e) => say('on-note', why(e)));
    },
    ChatUpdated() {
      if (inLobby()) showChat('ol-chat').catch(() => {});
      else if ($('online-league').classList.contains('shown'))
        showChat('og-chat').catch(() => {}).then(refreshHosted);
    },
    ChatUsersUpdated() { if (inLobby()) showUsers().catch(() => {}); },
    ShutdownComplete() {
      say('og-status', '');
      say('og-note', 'The league connection is closed');
    },
    ReceivedLeague() { say('og-note', 'The league has arrived'); },
    DownloadStarted() { say('og-note', 'Downloading the league...'); },
    DownloadComplete() {
      downloaded = true;
      say('og-note', 'The league is downloaded');
    },
    GamesUpdated() {
      say('og-note', "The games are up to date");
      showGames();
    },
    Updating() { say('og-note', 'Updating the league...'); },
    DoneUpdating() {
      say('og-note', 'The league is up to date');
      showGames();
    },
    // A first download ends the client's exchange (the connection stays):
    // the league, now kept here, is opened, and the next request joins it.
    AbortServer() {
      if (!downloaded) {
        say('og-status', '');
        say('og-note', 'The commissioner closed the connection');
        return;
      }
      downloaded = false;
      leagueServer().then(openJoined).then(
        () => say('og-note', 'The league is downloaded and kept here'),
        (e) => say('og-note', 'The downloaded league cannot be opened: ' + why(e)));
    },
    CheckoutFailed() { say('og-note', 'The team cannot be checked out: its password or another player holds it'); },
    ReceivedGameSetup() {
      agreed = true;
      if (!inLobby()) return;
      showGameKind();
      showMatch().catch(() => {});
    },
    HomeTeamChanged() { if (inLobby()) showMatch().catch(() => {}); },
    AwayTeamChanged() { if (inLobby()) showMatch().catch(() => {}); },
    TeamRulesChanged() { if (inLobby()) showMatch().catch(() => {}); },
    StartGame() { if (inLobby()) say('ol-note', 'The match is starting'); },
    ExecuteGame() { if (inLobby()) execute(); },
    AbortGame() { if (inLobby()) say('ol-note', 'The other side left the set-up'); },
    PotentialLocalCheater() { say('ol-note', 'This machine is out of step with the other'); },
    PotentialRemoteCheater() { say('ol-note', 'The other machine is out of step with this one'); },
  };
  for (const [name, handler] of Object.entries(handlers)) {
    const before = events[name];
    events[name] = before ? function () { before.call(this); handler(); } : handler;
  }

  // Back from an online league's game (the page has reported it to the
  // joined league): the online league page is ready to send it.
  reported.then(async () => {
    const game = String(await root.get('OnlinGameState') || '');
    if (!game) return;
    await root.put('OnlinGameState', '');
    const {kind, name, address} = JSON.parse(game);
    $('og-join-kind').value = String(kind);
    $('og-name').value = String(name);
    $('og-address').value = String(address);
    const note = $('menu-note').textContent;
    say('menu-note', (note ? note + '. ' : '') +
        'The league game is over: send it to the commissioner from Online league');
  }).catch(() => {});

  // Back from an online match: the session ended with it.
  reported.then(async () => {
    if (String(await root.get('BrowserState')) !== 'online') return;
    await root.put('BrowserState', '');
    say('menu-note', 'The online game is over');
  }).catch(() => {});

  return {host, join, joinSelected, addServer, find, cancelJoin, leave, say: () => sayLine(),
          sayLeague: () => sayLine('og-say', 'og-note'), ready,
          unready, leaveGame, serve, stopServing, joinLeague, request, checkOut, checkIn,
          leaveLeague, leaveLeagueScreen, showTeams, keepTeam, showResults, nextGame, hostLeagueGame,
          joinLeagueGame};
})();

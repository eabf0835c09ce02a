// The rules, the gameplay sliders and the presentation choices: one table of
// members shared by the Settings pages (the settings object: kept in the
// database and the program's settings) and by the exhibition's own rules and
// sides (the set-up's game data object: this match only); and the About
// screen. Every choice shows the object's stored value and reads it back
// after each change, as the object keeps only values it accepts.
const hockeyOptions = (() => {
  const range = (lo, hi, text) => {
    const list = [];
    for (let v = lo; v <= hi; ++v) list.push([v, text ? text(v) : String(v)]);
    return list;
  };
  const offOn = [[0, 'Off'], [1, 'On']];
  const slider = range(0, 7);
  const detail = range(0, 15);

  // member, label, choices; matchOnly: the game data object alone keeps it.
  const rules = [
    ['Level', 'Difficulty', [[0, 'Rookie'], [1, 'Pro'], [2, 'All-star'], [3, 'Legend']]],
    ['ClockSpeed', 'Period length', range(5, 20, (v) => v + ' minutes')],
    ['Penalties', 'Penalties', range(0, 5, (v) => (v ? 'Level ' + v : 'Off'))],
    ['Fighting', 'Fighting', [[0, 'Off'], [1, 'Low'], [2, 'Medium'], [3, 'High']]],
    ['Offsides', 'Offside', offOn],
    ['Icing', 'Icing', offOn],
    ['TwoLinePass', 'Two-line pass', offOn],
    ['Injuries', 'Injuries', offOn],
    ['RefType', 'Referees', range(0, 3, (v) => 'Crew ' + (v + 1))],
    ['RinkType', 'Rink', range(0, 3, (v) => 'Rink ' + (v + 1))],
    ['TieBreak', 'Tie-breaker', range(0, 5, (v) => 'Kind ' + (v + 1))],
    ['MinorPenalty', 'Minor penalty', [[0, '2 minutes'], [1, '1 minute']]],
    ['UseHero', 'Hero', range(0, 3, (v) => (v ? 'Level ' + v : 'Off'))],
    ['PreGame', 'Pre-game show', offOn, true],
  ];
  const sliders = [
    ['GameSpeed', 'Game speed'], ['BurstPercent', 'Speed bursts'], ['Fatigue', 'Fatigue'],
    ['FatigueRecovery', 'Fatigue recovery'], ['Aggression', 'Aggression'],
    ['InjuriesLevel', 'Injuries'], ['HitPower', 'Hit power'], ['ShotBlocking', 'Shot blocking'],
    ['PassInterceptions', 'Pass interceptions'], ['PassSpeed', 'Pass speed'],
    ['ShotAccuracy', 'Shot accuracy'], ['PuckElasticity', 'Puck elasticity'],
    ['PuckFriction', 'Puck friction'], ['PuckControl', 'Puck control'],
    ['FightDifficulty', 'Fight difficulty'], ['Acceleration', 'Acceleration'],
    ['HitDifficulty', 'Hit difficulty'], ['HitstickEffect', 'Hit-stick effect'],
    ['PokeEffect', 'Poke check effect'], ['ShotPower', 'Shot power'], ['PassAssist', 'Pass assist'],
    ['SaucerPassSpeed', 'Saucer pass speed'], ['PassFrequency', 'Pass frequency'],
    ['DumpSpeed', 'Dump speed'], ['SoftDumpHeight', 'Soft dump height'],
    ['SoftDumpSpeed', 'Soft dump speed'], ['DumpHeight', 'Dump height'],
    ['DumpFrequency', 'Dump frequency'], ['GlassBreak', 'Glass breaks'],
    ['PuckGravity', 'Puck gravity'], ['HookEffect', 'Hook effect'],
  ].map(([m, l]) => [m, l, slider]);
  const display = [
    ['CameraType', 'Camera', range(0, 5, (v) => 'Camera ' + (v + 1))],
    ['AutoZoom', 'Automatic zoom', offOn],
    ['BreakawayCam', 'Breakaway camera', offOn],
    ['OnPlayCam', 'Cameras in play', range(0, 4)],
    ['AttributeIndicator', 'Attribute icon', offOn],
    ['ClockDisplay', 'Clock', offOn],
    ['EmotionMeter', 'Momentum meter', offOn],
    ['ShotMeter', 'Shot meter', offOn],
    ['PuckShadow', 'Puck shadow', offOn],
    ['OnPlayerDetail', 'Player detail in play', detail],
    ['OffPlayerDetail', 'Player detail out of play', detail],
    ['OnArenaDetail', 'Arena detail in play', detail],
    ['OffArenaDetail', 'Arena detail out of play', detail],
    ['ColorCommentary', 'Colour commentary', offOn],
    ['AudioDetail', 'Sound quality', [[0, 'Low'], [1, 'High']]],
    ['Speakers', 'Speakers', [[0, 'Stereo'], [1, 'Headphones'], [2, 'Surround']]],
    ['InGameMusic', 'Music in the match', offOn],
  ];

  const $ = (id) => document.getElementById(id);
  const say = (id, text) => { $(id).textContent = text; };

  // A block of choices for members of an object (got when needed): the
  // element ids are the prefix and the member's name.
  class Choices {
    constructor(box, prefix, members, object, note) {
      this.prefix = prefix;
      this.members = members;
      this.object = object;
      this.note = note;
      for (const [member, label, choices] of members) {
        const row = document.createElement('div');
        row.className = 'row';
        const l = document.createElement('label');
        l.htmlFor = prefix + member;
        l.textContent = label;
        const s = document.createElement('select');
        s.id = prefix + member;
        for (const [v, t] of choices) s.add(new Option(t, String(v)));
        s.addEventListener('change', () => this.put(member, Number(s.value)));
        row.append(l, s);
        box.append(row);
      }
    }
    async show() {
      try {
        const o = await this.object();
        for (const [member] of this.members) {
          const c = $(this.prefix + member);
          const v = String(await o.get(member));
          // A stored value the choices lack is shown as it is.
          if (![...c.options].some((option) => option.value === v)) c.add(new Option(v, v));
          c.value = v;
        }
        say(this.note, '');
      } catch (e) {
        say(this.note, 'The choices cannot be read: ' + hockeyPages.why(e));
      }
    }
    // A level's sliders are others: a change of level shows them all again.
    async put(member, value) {
      try {
        await (await this.object()).put(member, value);
      } catch (e) {
        say(this.note, 'That cannot be changed: ' + hockeyPages.why(e));
        return;
      }
      await this.show();
    }
    disable(off) {
      for (const [member] of this.members) $(this.prefix + member).disabled = off;
    }
  }

  const screens = `
<section class="screen" id="settings-rules">
  <h2>Game rules</h2>
  <div id="sru-rules"></div>
  <button data-press="sru-defaults" onclick="hockeyOptions.restore('sru', 'RestoreDefaultRules')">Default rules</button>
  <button data-press="sru-back" data-back onclick="hockeyOptions.leave('sru')">Back</button>
  <div class="note" id="sru-note"></div>
</section>
<section class="screen" id="settings-gameplay">
  <h2>Gameplay</h2>
  <div class="hint">The sliders of the difficulty chosen in the game rules</div>
  <div id="sgp-sliders"></div>
  <button data-press="sgp-defaults" onclick="hockeyOptions.restore('sgp', 'RestoreDefaultAIOptions')">Default gameplay of every difficulty</button>
  <button data-press="sgp-back" data-back onclick="hockeyOptions.leave('sgp')">Back</button>
  <div class="note" id="sgp-note"></div>
</section>
<section class="screen" id="settings-display">
  <h2>Display and sound</h2>
  <div id="sdi-choices"></div>
  <button data-press="sdi-back" data-back onclick="hockeyPages.show('settings')">Back</button>
  <div class="note" id="sdi-note"></div>
</section>
<section class="screen" id="about">
  <h2>About</h2>
  <div class="row"><label>Version</label><span class="value" id="abt-version"></span></div>
  <div class="row"><label>Your leagues, teams and settings</label><span class="value" id="abt-folder"></span></div>
  <div class="row"><label for="abt-area">Credits</label>
    <select id="abt-area"><option value="0">Development</option><option value="1">Testing</option>
      <option value="2">Translation</option><option value="3">Support</option><option value="4">Legal</option>
      <option value="5">Audio</option><option value="6">Special thanks</option></select></div>
  <div class="credits" id="abt-credits"></div>
  <button data-press="abt-back" data-back onclick="hockeyPages.show('settings')">Back</button>
  <div class="note" id="abt-note"></div>
</section>
<section class="screen" id="xru">
  <h2>This match's rules</h2>
  <div id="xru-rules"></div>
  <button data-press="xru-defaults" onclick="hockeyOptions.restore('xru', 'RestoreDefaultRules')">Default rules</button>
  <div id="xru-sliders"></div>
  <button data-press="xru-ai-defaults" onclick="hockeyOptions.restore('xru', 'RestoreDefaultAIOptions')">Default gameplay</button>
  <button data-press="xru-back" data-back onclick="hockeyPages.show('exhibition')">Back</button>
  <div class="note" id="xru-note"></div>
</section>
<section class="screen" id="xsd">
  <h2>Teams and lines</h2>
  <div class="row"><label for="xsd-player-bias">Skater edge (home + / away -)</label><select id="xsd-player-bias" data-bias="PlayerBias"></select></div>
  <div class="row"><label for="xsd-goalie-bias">Goalie edge (home + / away -)</label><select id="xsd-goalie-bias" data-bias="GoalieBias"></select></div>
  <div class="sides">
    <div class="side" id="xsd-side-0"></div>
    <div class="side" id="xsd-side-1"></div>
  </div>
  <button data-press="xsd-back" data-back onclick="hockeyPages.show('exhibition')">Back</button>
  <div class="note" id="xsd-note"></div>
</section>`;
  document.body.insertAdjacentHTML('beforeend', screens);

  // A side's block: its team, choices, lines and key players.
  for (const side of [0, 1]) {
    const s = 'xsd-' + side + '-';
    $('xsd-side-' + side).innerHTML = `
      <h3 id="${s}team"></h3>
      <div class="value" id="${s}info"></div>
      <div class="row"><label for="${s}StartingLine">Starting line</label><select id="${s}StartingLine" data-side-option="StartingLine"></select></div>
      <div class="row"><label for="${s}LineChange">Line changes</label><select id="${s}LineChange" data-side-option="LineChange"></select></div>
      <div class="row"><label for="${s}ShotAim">Shot aim</label><select id="${s}ShotAim" data-side-option="ShotAim"></select></div>
      <div class="row"><label for="${s}TeamJersey">Jersey</label><select id="${s}TeamJersey" data-side-option="TeamJersey"></select></div>
      <div class="row"><label for="${s}lock">Others may take this side's place</label>
        <select id="${s}lock"><option value="0">Yes</option><option value="1">No, locked</option></select></div>
      <div class="lines" id="${s}lines"></div>
      <div class="value" id="${s}key"></div>`;
    for (let line = 0; line < 4; ++line)
      $(s + 'StartingLine').add(new Option('Line ' + (line + 1), String(line)));
  }
  for (const id of ['xsd-player-bias', 'xsd-goalie-bias'])
    for (let v = -14; v <= 14; ++v) $(id).add(new Option(v > 0 ? '+' + v : String(v), String(v)));

  const settings = () => settingsObject();
  const gameData = async () => (await exhibitionSetup()).gameData;

  const blocks = {
    sru: [new Choices($('sru-rules'), 'sru-', rules.filter((r) => !r[3]), settings, 'sru-note')],
    sgp: [new Choices($('sgp-sliders'), 'sgp-', sliders, settings, 'sgp-note')],
    sdi: [new Choices($('sdi-choices'), 'sdi-', display, settings, 'sdi-note')],
    xru: [new Choices($('xru-rules'), 'xru-', rules, gameData, 'xru-note'),
         new Choices($('xru-sliders'), 'xru-', sliders, gameData, 'xru-note')],
  };
  const showBlocks = async (name) => { for (const b of blocks[name]) await b.show(); };

  // The defaults, then every choice of the screen read back.
  async function restore(name, member) {
    const object = blocks[name][0].object;
    try {
      await (await object())[member]();
    } catch (e) {
      say(name + '-note', 'The defaults cannot be set: ' + hockeyPages.why(e));
      return;
    }
    await showBlocks(name);
  }

  // Leaving the rules or sliders: a season league current keeps them in
  // its file (the exhibition's are in the database already), and a match
  // being set up, which took the rules it found, is set up afresh.
  async function leave(name) {
    try {
      await (await settings()).SaveSettings();
      if (setup) {
        const open = setup;
        setup = null;
        await (await open).provider.ExitSetup(0);
      }
      hockeyPages.show('settings');
    } catch (e) {
      say(name + '-note', 'The settings cannot be saved: ' + hockeyPages.why(e));
    }
  }

  // A league's rules are the league's: the match's own cannot be changed.
  async function showMatchRules() {
    await showBlocks('xru');
    try {
      const off = !Number(await (await gameData()).CanChangeRules());
      for (const b of blocks.xru) b.disable(off);
      for (const name of ['xru-defaults', 'xru-ai-defaults'])
        document.querySelector('[data-press="' + name + '"]').disabled = off;
      if (off) say('xru-note', 'This game plays with its league\'s rules');
    } catch (e) {
      say('xru-note', hockeyPages.why(e));
    }
  }

  const named = hockeyPages.named;
  const pairs = (text, name) => hockeyPages.pairs(text).map(([v, t]) => [v, named(t, name + ' ' + v)]);
  // A list of texts alone (no values): their places are the values.
  const places = (text, name) =>
    text ? String(text).split(',').map((t, i) => [i, named(t, name + ' ' + (i + 1))]) : [];

  const teamInfo = () => ({OwnerID: 0, Name: '', FullName: '', AbbrName: '', ArenaName: '',
                           CityName: '', sArenaFile: '', sLogoFile: '', sPOGFile: '', ArtID: 0,
                           Overall: 0, Scoring: 0, Defense: 0, Checking: 0, Powerplay: 0,
                           Goaltending: 0});
  const playerInfo = () => ({nPlayerID: 0, sFullName: '', sName: '', sPosition: '', nJersey: 0,
                             bIsHero: false, bIsBigShooter: false, bIsSniper: false,
                             bIsBigHitter: false});
  const lineInfo = () => {
    const info = {GoalieName: '', GoalieImage: ''};
    for (let l = 0; l < 4; ++l)
      for (let p = 0; p < 5; ++p) info['Line' + l + 'Pos' + p + 'Name'] = info['Line' + l + 'Pos' + p + 'Image'] = '';
    return info;
  };

  async function showSide(g, side) {
    const s = 'xsd-' + side + '-';
    const info = teamInfo();
    await g.GetTeamInfo(side, info);
    say(s + 'team', (side ? 'Away: ' : 'Home: ') + (info.FullName || info.Name));
    const place = [info.ArenaName, info.CityName].filter((t) => t).join(', ');
    say(s + 'info', (place ? place + ' - ' : '') + 'overall ' + info.Overall + ', scoring ' +
        info.Scoring + ', defence ' + info.Defense + ', checking ' + info.Checking +
        ', power play ' + info.Powerplay + ', goaltending ' + info.Goaltending);
    hockeyPages.fill($(s + 'LineChange'), pairs(await g.GetLineChangeList(), 'Mode'));
    hockeyPages.fill($(s + 'ShotAim'), pairs(await g.GetShotAimList(), 'Aim'));
    const jerseys = places(await g.GetJerseyNames(side), 'Jersey');
    const count = Number(await g.GetJerseyNumber(side));
    const worn = jerseys.slice(0, count).map(([v, t]) => [String(v), t]);
    hockeyPages.fill($(s + 'TeamJersey'), worn.length ? worn : [['0', '-']]);
    const mine = Number(await g.CanAlterSide(side)) !== 0;
    for (const c of document.querySelectorAll('#xsd-side-' + side + ' [data-side-option]')) {
      const v = String(await g.get(c.dataset.sideOption, side));
      c.disabled = !mine || c.options.length < 2;
      // A value the list lacks is shown as it is.
      if (![...c.options].some((o) => o.value === v)) c.add(new Option(v, v));
      c.value = v;
    }
    $(s + 'lock').disabled = !mine;
    const lines = lineInfo();
    await g.GetLineInfo(side, lines);
    const text = [];
    for (let l = 0; l < 4; ++l) {
      const names = [];
      for (let p = 0; p < 5; ++p) names.push(lines['Line' + l + 'Pos' + p + 'Name']);
      text.push('Line ' + (l + 1) + ': ' + names.join(', '));
    }
    text.push('Goalie: ' + lines.GoalieName);
    $(s + 'lines').textContent = text.join(' / ');
    const key = [];
    for (const entry of String((await g.GetKeyPlayers(side)) || '').split(',').filter((k) => k)) {
      const p = playerInfo();
      await g.GetPlayerInfo(side, Number(entry), p);
      const marks = [p.bIsHero && 'hero', p.bIsBigShooter && 'shooter', p.bIsBigHitter && 'hitter']
        .filter((m) => m);
      key.push('#' + p.nJersey + ' ' + p.sFullName + ' (' + p.sPosition + ', ' + marks.join(', ') + ')');
    }
    say(s + 'key', key.length ? 'Key players: ' + key.join('; ') : 'No key players');
  }

  async function showSides() {
    try {
      const g = await gameData();
      for (const c of document.querySelectorAll('#xsd [data-bias]'))
        c.value = String(await g.get(c.dataset.bias));
      for (const side of [0, 1]) await showSide(g, side);
      say('xsd-note', '');
    } catch (e) {
      say('xsd-note', 'The sides cannot be shown: ' + hockeyPages.why(e));
    }
  }

  // One change at a time, each followed by the sides as they stand.
  let changing = Promise.resolve();
  function changeSides(change) {
    changing = changing.then(async () => {
      try {
        await change(await gameData());
      } catch (e) {
        say('xsd-note', 'That cannot be changed: ' + hockeyPages.why(e));
        return;
      }
      await showSides();
    });
    return changing;
  }
  for (const c of document.querySelectorAll('#xsd [data-bias]'))
    c.addEventListener('change', () => {
      const v = Number(c.value);
      changeSides((g) => g.put(c.dataset.bias, v));
    });
  for (const side of [0, 1]) {
    for (const c of document.querySelectorAll('#xsd-side-' + side + ' [data-side-option]'))
      c.addEventListener('change', () => {
        const v = Number(c.value);
        changeSides((g) => g.put(c.dataset.sideOption, side, v));
      });
    // The side's first slot (the one this machine's device takes) locked or
    // opened.
    $('xsd-' + side + '-lock').addEventListener('change', (e) => {
      const locked = Number(e.target.value);
      hockeyPages.sound(locked ? 'PlayLockCloseSFX' : 'PlayLockOpenSFX');
      changeSides((g) => g.SetSlotLockStatus(side, locked, 0));
    });
  }

  // The set-up's own leagues: a league chosen lists only its teams.
  const leagueOf = ['HomeLeague', 'AwayLeague'];
  async function fillLeagues(g) {
    const list = places(await g.GetLeagueList(), 'League');
    for (const side of [0, 1]) {
      const c = $('xlg-' + side);
      if (c.options.length <= 1) hockeyPages.fill(c, [['-1', 'All teams']].concat(list.map(([v, t]) => [String(v), t])));
      say('xlg-of-' + side, (list[Number(await g.get(leagueOf[side]))] || [0, ''])[1]);
    }
  }
  // A league chosen for a side whose team plays in another: its first team
  // takes the side.
  async function chooseLeague(side) {
    let said = '';
    try {
      const g = await gameData();
      const group = Number($('xlg-' + side).value);
      if (group >= 0 && Number(await g.get(leagueOf[side])) !== group) {
        const first = hockeyPages.pairs(await g.GetLeagueTeamList(group))[0];
        if (first) await g.put(side ? 'AwayTeam' : 'HomeTeam', Number(first[0]));
        else {
          $('xlg-' + side).value = '-1';
          said = 'That league has no teams';
        }
      }
    } catch (e) {
      said = 'That league cannot be chosen: ' + hockeyPages.why(e);
    }
    await showSetupInTurn();
    say('exhibition-note', said);
  }
  async function teamList(g, side) {
    const group = Number($('xlg-' + side).value);
    return group >= 0 ? g.GetLeagueTeamList(group) : g.GetTeamList(side);
  }

  // The rosters every team plays with: the stock ones or a roster file's.
  async function showRosters(g) {
    const list = pairs(await g.GetChangeRosterList(), 'Rosters');
    hockeyPages.fill($('xro'), list.length ? list : [['-1', '-']]);
  }
  async function changeRosters() {
    const note = 'exhibition-note';
    try {
      const g = await gameData();
      const code = Number(await g.ExecuteChangeRoster(Number($('xro').value)));
      say(note, code === 1 || hockey.code() === 1 ? 'That roster file cannot be read' : 'The rosters are changed');
    } catch (e) {
      say(note, 'The rosters cannot be changed: ' + hockeyPages.why(e));
    }
  }

  async function swapTeams() {
    let said = '';
    try {
      await (await gameData()).SwapTeams();
    } catch (e) {
      said = 'The teams cannot be swapped: ' + hockeyPages.why(e);
    }
    await showSetupInTurn();
    say('exhibition-note', said);
  }

  async function showAbout() {
    try {
      say('abt-version', String(await root.GetVersionNum()));
      say('abt-folder', String(await root.GetUserDirectory()));
      await showCredits();
    } catch (e) {
      say('abt-note', hockeyPages.why(e));
    }
  }
  // The credits' paragraphs and line breaks as lines of text.
  async function showCredits() {
    const text = String((await root.GetCreditsText(Number($('abt-area').value))) || '');
    const lines = text.replace(/<P>|<BR>/g, '\n').split('\n').map((l) => l.trim()).filter((l) => l);
    $('abt-credits').textContent = '';
    for (const l of lines) $('abt-credits').append(l, document.createElement('br'));
    say('abt-note', lines.length ? '' : 'No credits of that kind');
  }
  $('abt-area').addEventListener('change', () => showCredits().catch((e) => say('abt-note', hockeyPages.why(e))));

  // The favourite team colours the pages: kept in the program's settings.
  async function showFavourite() {
    const c = $('favourite-team');
    if (c.options.length <= 1) {
      const { gameData: g } = await exhibitionSetup();
      hockeyPages.fill(c, [['-1', '-']].concat(hockeyPages.pairs(await g.GetTeamList(0))));
    }
    const skin = {TeamID: '-1'};
    await root.LoadBrowserSkin(skin);
    c.value = String(skin.TeamID);
  }
  async function saveFavourite(team) {
    try {
      await root.SaveBrowserSkin({TeamID: String(team)});
      await showFavourite();
    } catch (e) {
      say('settings-note', 'The favourite team cannot be kept: ' + hockeyPages.why(e));
    }
  }

  $('settings-rules').onshow = () => showBlocks('sru');
  $('settings-gameplay').onshow = () => showBlocks('sgp');
  $('settings-display').onshow = () => showBlocks('sdi');
  $('about').onshow = () => showAbout();
  $('xru').onshow = () => showMatchRules();
  $('xsd').onshow = () => showSides();

  for (const side of [0, 1]) $('xlg-' + side).addEventListener('change', () => chooseLeague(side));

  // The sounds of the other pages' moments: a press of theirs, an event of
  // the program. Added once every script has run (the league's events are
  // added on the page's load too), each before the handler there is.
  const pressSounds = {'on-host': 'PlayCreatedGameSFX', 'og-serve': 'PlayCreatedGameSFX',
                       'ol-send': 'PlayMessageSentSFX', 'og-send': 'PlayMessageSentSFX',
                       'sc-accept': 'PlayPlayerTradeSFX'};
  const eventSounds = {ChatUpdated: 'PlayNewChatMessageSFX',
                       ClientConnected: 'PlayJoinGameSFX', TradeOffer: 'PlayMessageWaitingSFX',
                       SimCompleted: 'PlaySimGameSFX'};
  addEventListener('load', () => {
    for (const [press, member] of Object.entries(pressSounds)) {
      const b = document.querySelector('[data-press="' + press + '"]');
      if (b && !b.dataset.sound) b.dataset.sound = member;
    }
    if (typeof events !== 'object') return;
    for (const [name, member] of Object.entries(eventSounds)) {
      const after = events[name];
      events[name] = function () {
        hockeyPages.sound(member);
        if (after) return after.apply(this, arguments);
      };
    }
  });

  return {restore, leave, fillLeagues, teamList, showRosters, changeRosters, swapTeams, showFavourite,
          saveFavourite};
})();

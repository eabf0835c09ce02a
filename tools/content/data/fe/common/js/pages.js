// What every page shares: the program's root object (the bridge's), moving
// between the controls of the screen shown with the keyboard or a pad, and
// pressing a control by its name.
const hockeyPages = (() => {
  const root = window.hockey ? window.hockey.root : null;
  let screen = document.body;

  // The menu's sounds: the audio object's member of that name (they are
  // heard once the front end has loaded); a sound that fails is not said.
  let audio = null;
  const sound = (member) => {
    if (!root) return;
    if (!audio) audio = root.get('AudioInterface');
    audio.then((a) => a[member]()).catch(() => { audio = null; });
  };

  const controls = () => [...screen.querySelectorAll('button, select, input, tr[tabindex]')].filter(
    (c) => !c.disabled && c.offsetParent !== null);

  const focusFirst = () => {
    const list = controls();
    if (list.length) list[0].focus();
  };

  // Shows the screen of that id (a section of class "screen"). A screen
  // whose onshow fills it in is settled once what that returns has settled.
  let leaving = false; // the screen shown is left by its Back
  const show = (id) => {
    if (screen !== document.body && screen.id !== id)
      sound(leaving ? 'PlayMenuCloseSFX' : 'PlayMenuOpenSFX');
    leaving = false;
    for (const s of document.querySelectorAll('.screen')) s.classList.toggle('shown', s.id === id);
    const shown = document.getElementById(id) || document.body;
    screen = shown;
    focusFirst();
    delete shown.dataset.settled;
    const settle = () => { if (screen === shown) shown.dataset.settled = ''; };
    if (typeof shown.onshow === 'function') Promise.resolve(shown.onshow()).then(settle, settle);
    else settle();
  };

  // Grids whose table waits to be drawn: the program fills a grid a cell a
  // call, each call a task of its own; drawing the whole table at each one
  // costs the square of its cells, so a grid is drawn a moment after a run
  // of calls (and at most that often while they go on).
  const undrawn = new Set();
  const drawSoon = (grid) => {
    if (!undrawn.size)
      setTimeout(() => { for (const g of undrawn) g.drawNow(); undrawn.clear(); }, 40);
    undrawn.add(grid);
  };

  // Work a screen goes on with after a change (a picture drawn again): a
  // step waits for it as for the screen's filling in.
  let working = 0;
  const work = (promise) => {
    ++working;
    return Promise.resolve(promise).finally(() => { --working; });
  };

  // Whether the screen shown has filled itself in (its grids drawn).
  const settled = () => screen.dataset.settled !== undefined && !undrawn.size && !working;

  const move = (step) => {
    const list = controls();
    if (!list.length) return;
    const at = list.indexOf(document.activeElement);
    list[(at + step + list.length) % list.length].focus();
    sound('PlayMenuHoverSFX');
  };

  // Left and right change a choice.
  const change = (step) => {
    const c = document.activeElement;
    if (!c || c.tagName !== 'SELECT') return false;
    const i = Math.min(Math.max(c.selectedIndex + step, 0), c.options.length - 1);
    if (i !== c.selectedIndex) {
      c.selectedIndex = i;
      sound('PlayLeftRightSelectSFX');
      c.dispatchEvent(new Event('change', {bubbles: true}));
    }
    return true;
  };

  const activate = () => {
    const c = document.activeElement;
    if (c && c.tagName === 'BUTTON') c.click();
  };

  const back = () => {
    const b = screen.querySelector('[data-back]');
    if (b) b.click();
  };

  // A press: Back cancels, a tab or a button of its own sound makes that
  // sound, a key's or pad's press accepts, a mouse click clicks.
  document.addEventListener('click', (e) => {
    const b = e.target && e.target.closest ? e.target.closest('button') : null;
    if (!b) return;
    if (b.hasAttribute('data-back')) {
      leaving = true;
      sound('PlayCancelSFX');
    } else if (b.dataset.sound) sound(b.dataset.sound);
    else sound(e.detail ? 'PlayButtonClickSFX' : 'PlayAcceptSFX');
  }, true);
  // A choice changed; a list opened and closed with the mouse; typing.
  document.addEventListener('change', (e) => {
    if (e.target && e.target.tagName === 'SELECT') sound('PlayToggleSFX');
  });
  let listOpen = null;
  document.addEventListener('mousedown', (e) => {
    if (e.target && e.target.tagName === 'SELECT' && listOpen !== e.target) {
      listOpen = e.target;
      sound('PlayDropListOpenSFX');
    }
  });
  document.addEventListener('focusout', (e) => {
    if (e.target === listOpen) {
      listOpen = null;
      sound('PlayDropListCloseSFX');
    }
  });
  document.addEventListener('input', (e) => {
    if (e.target && e.target.tagName === 'INPUT' && e.isTrusted) sound('PlayTypingSFX');
  });
  // The mouse over another control.
  let hovered = null;
  document.addEventListener('mouseover', (e) => {
    const c = e.target && e.target.closest ? e.target.closest('button, select, input, tr[tabindex]') : null;
    if (c && c !== hovered) sound('PlayMenuHoverSFX');
    hovered = c;
  });
  // A long screen scrolled with the wheel (at most every quarter second).
  let scrolled = 0;
  document.addEventListener('wheel', () => {
    const now = performance.now();
    if (now - scrolled > 250) sound('PlayScrollSFX');
    scrolled = now;
  }, {passive: true});

  const key = (name) => {
    switch (name) {
      case 'up': move(-1); break;
      case 'down': move(1); break;
      case 'left': change(-1); break;
      case 'right': change(1); break;
      case 'enter': activate(); break;
      case 'back': back(); break;
    }
  };

  // While a key is being captured for the controls, keys are the capture's.
  let keysHeld = false;
  const holdKeys = (on) => { keysHeld = on; };

  document.addEventListener('keydown', (e) => {
    if (keysHeld) { e.preventDefault(); return; }
    // Text fields keep their typing keys.
    if (e.target && e.target.tagName === 'INPUT' &&
        [' ', 'Backspace', 'ArrowLeft', 'ArrowRight'].includes(e.key)) return;
    const name = {ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
                  Enter: 'enter', ' ': 'enter', Escape: 'back', Backspace: 'back'}[e.key];
    if (!name) return;
    e.preventDefault();
    key(name);
  });

  // A pad: the stick or the pad's cross moves, the first button presses,
  // the second goes back; held directions repeat.
  const held = {};
  const poll = () => {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const now = performance.now();
    const state = {};
    for (const p of pads) {
      if (!p) continue;
      const axis = (n) => (p.axes.length > n ? p.axes[n] : 0);
      const button = (n) => p.buttons.length > n && p.buttons[n].pressed;
      state.up = state.up || axis(1) < -0.5 || button(12);
      state.down = state.down || axis(1) > 0.5 || button(13);
      state.left = state.left || axis(0) < -0.5 || button(14);
      state.right = state.right || axis(0) > 0.5 || button(15);
      state.enter = state.enter || button(0);
      state.back = state.back || button(1);
    }
    for (const name of ['up', 'down', 'left', 'right', 'enter', 'back']) {
      if (!state[name]) { delete held[name]; continue; }
      const repeats = name !== 'enter' && name !== 'back';
      if (held[name] === undefined || (repeats && now >= held[name])) {
        held[name] = now + (held[name] === undefined ? 400 : 120);
        if (!keysHeld) key(name);
      }
    }
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);

  // Presses the control named by its data-press attribute, as a person does.
  const press = (name) => {
    const c = document.querySelector('[data-press="' + name + '"]');
    if (!c) throw new Error('no control ' + name);
    c.focus();
    c.click();
  };

  // Chooses (a list) or types (a text field) a value in the field of that
  // id, as a person does; a list's choice by its value or else by the text
  // it shows; false when the field has no such choice.
  const choose = (id, value) => {
    const c = document.getElementById(id);
    if (!c) return false;
    if (c.tagName === 'SELECT' && ![...c.options].some((o) => o.value === value)) {
      const shown = [...c.options].find((o) => o.text === value);
      if (!shown) return false;
      value = shown.value;
    }
    c.focus();
    c.value = value;
    c.dispatchEvent(new Event('input'));
    c.dispatchEvent(new Event('change'));
    return true;
  };

  // A grid the program fills through its page-grid members: a table of the
  // element given, a row chosen by a click or Enter.
  class Grid {
    constructor(table) {
      this.table = table;
      this.columns = [];
      this.rows = [];
      this.selected = -1;
    }
    ResetColumns() { this.columns = []; this.draw(); }
    SetColumn(column, header) { this.columns[column] = String(header); this.draw(); }
    SetColumnText(column, text) { this.columns[column] = String(text); this.draw(); }
    SetColumnOption() {}
    SetSortCallback() {}
    ClearRows() { this.rows = []; this.selected = -1; this.draw(); }
    cell(row, column) {
      while (this.rows.length <= row) this.rows.push([]);
      const r = this.rows[row];
      if (!r[column]) r[column] = {shown: '', hidden: ''};
      return r[column];
    }
    SetCell(row, column, text, slot) {
      if (row < 0 || column < 0 || row > this.rows.length) throw new Error('no cell ' + row + ',' + column);
      this.cell(row, column)[slot === -1 ? 'shown' : 'hidden'] = String(text);
      this.draw();
    }
    GetCellText(row, column, slot) {
      const r = this.rows[row];
      const c = r && r[column];
      return c ? c[slot === -1 ? 'shown' : 'hidden'] : '';
    }
    GetRowCount() { return this.rows.length; }
    GetSelection() { return this.selected < 0 ? '' : this.selected + ',0'; }
    // The hidden value of the chosen row's cell in that column.
    chosen(column) { return this.selected < 0 ? null : this.GetCellText(this.selected, column, 1); }
    draw() { drawSoon(this); }
    drawNow() {
      const t = this.table;
      t.textContent = '';
      const head = t.insertRow();
      for (const h of this.columns) head.insertCell().textContent = h || '';
      head.className = 'head';
      this.rows.forEach((r, i) => {
        const row = t.insertRow();
        row.tabIndex = 0;
        if (t.id) row.dataset.press = t.id + '-' + i;
        if (i === this.selected) row.className = 'chosen';
        for (let c = 0; c < Math.max(this.columns.length, r.length); ++c)
          row.insertCell().textContent = r[c] ? r[c].shown : '';
        const pick = () => {
          this.selected = i;
          sound('PlayGridSelectSFX');
          this.draw();
          if (this.onchoose) this.onchoose(i);
        };
        row.onclick = pick;
        row.onkeydown = (e) => { if (e.key === 'Enter') { e.stopPropagation(); pick(); } };
      });
    }
  }

  // A picture the program draws: it hands each new frame as an image URL.
  class Picture {
    constructor(img) { this.img = img; this.decoded = Promise.resolve(); }
    Show(url) {
      this.img.src = String(url);
      this.decoded = this.img.decode().catch(() => {});
    }
  }

  // A long operation's progress: the page counts each report, so that a
  // step waiting for it sees that it goes on.
  let reports = 0;
  const progress = () => { ++reports; };
  const progressed = () => reports;

  // A list string from an object: value and text pairs.
  const pairs = (list) => {
    const items = String(list || '').split(',');
    const out = [];
    for (let i = 0; i + 1 < items.length; i += 2) out.push([items[i], items[i + 1]]);
    return out;
  };
  // A text the program's text set lacks (blank, or the missing text's mark)
  // is named by the page instead.
  const named = (text, name) =>
    text && String(text).trim() && text !== 'UNLOADED! WAGD!' ? text : name;
  // A select's options from pairs or a list string, keeping its choice.
  const fill = (select, list) => {
    const keep = select.value;
    select.textContent = '';
    for (const [v, t] of Array.isArray(list) ? list : pairs(list)) select.add(new Option(t, v));
    if ([...select.options].some((o) => o.value === keep)) select.value = keep;
  };

  // What an automation error says to a person, who is warned by a sound.
  const why = (e) => {
    sound('PlayWarningSFX');
    return (e && e.message) || String(e);
  };

  // A title page: it completes after its time, or at a key, a click or a
  // pad's button, whichever comes first.
  const title = (ms) => {
    let done = false;
    const complete = () => {
      if (done || !root) return;
      done = true;
      root.TitleComplete();
    };
    document.addEventListener('keydown', complete);
    document.addEventListener('mousedown', complete);
    setTimeout(complete, ms);
    (function pad() {
      for (const p of navigator.getGamepads ? navigator.getGamepads() : [])
        if (p && p.buttons.some((b) => b.pressed)) complete();
      if (!done) requestAnimationFrame(pad);
    })();
  };

  return {root, show, settled, work, press, choose, key, why, title, Grid, Picture, holdKeys,
          progress, progressed, pairs, fill, named, sound};
})();

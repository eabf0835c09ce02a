// What every page shares: the program's root object (the bridge's), moving
// between the controls of the screen shown with the keyboard or a pad, and
// pressing a control by its name.
const hockeyPages = (() => {
  const root = window.hockey ? window.hockey.root : null;
  let screen = document.body;

  const controls = () => [...screen.querySelectorAll('button, select')].filter(
    (c) => !c.disabled && c.offsetParent !== null);

  const focusFirst = () => {
    const list = controls();
    if (list.length) list[0].focus();
  };

  // Shows the screen of that id (a section of class "screen"). A screen
  // whose onshow fills it in is settled once what that returns has settled.
  const show = (id) => {
    for (const s of document.querySelectorAll('.screen')) s.classList.toggle('shown', s.id === id);
    const shown = document.getElementById(id) || document.body;
    screen = shown;
    focusFirst();
    delete shown.dataset.settled;
    const settle = () => { if (screen === shown) shown.dataset.settled = ''; };
    if (typeof shown.onshow === 'function') Promise.resolve(shown.onshow()).then(settle, settle);
    else settle();
  };

  // Whether the screen shown has filled itself in.
  const settled = () => screen.dataset.settled !== undefined;

  const move = (step) => {
    const list = controls();
    if (!list.length) return;
    const at = list.indexOf(document.activeElement);
    list[(at + step + list.length) % list.length].focus();
  };

  // Left and right change a choice.
  const change = (step) => {
    const c = document.activeElement;
    if (!c || c.tagName !== 'SELECT') return false;
    const i = Math.min(Math.max(c.selectedIndex + step, 0), c.options.length - 1);
    if (i !== c.selectedIndex) {
      c.selectedIndex = i;
      c.dispatchEvent(new Event('change'));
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

  document.addEventListener('keydown', (e) => {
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
        key(name);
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

  // What an automation error says to a person.
  const why = (e) => (e && e.message) || String(e);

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

  return {root, show, settled, press, key, why, title};
})();

// Console logging of the application, off unless "orvane.debug" is set in
// this browser's local storage (the switch never reaches the engine).
(function () {
  const enabled = (() => {
    try { return window.localStorage.getItem('orvane.debug') === '1'; } catch (error) { return false; }
  })();
  window.orvaneLog = {
    enabled,
    debug: (...args) => { if (enabled) console.debug('[Orvane]', ...args); },
    setEnabled: (on) => { try { window.localStorage.setItem('orvane.debug', on ? '1' : '0'); } catch (error) { /* storage refused */ } },
  };
})();

// Where the page reaches the engine: HTTP on the page's own origin, the
// WebSockets on the page's host, with this machine's other names mapped to
// 127.0.0.1, and port 3000 when the page has none.
const LOCAL_NAMES = new Set(['localhost', '0.0.0.0', '::1', '[::1]', '::', '[::]']);

export function webSocketUrl(path, location = window.location) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const host = LOCAL_NAMES.has(location.hostname) ? '127.0.0.1' : location.hostname;
  const port = location.port || '3000';
  return `${scheme}//${host}:${port}${path}`;
}

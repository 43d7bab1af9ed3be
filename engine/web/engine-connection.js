// The command socket "/ws": commands carry a message id counted from 1 and
// are matched to their replies by it; every other message is an event.
// Reconnects 2 s after every close, for ever.
import { webSocketUrl } from './engine-address.js';

const RECONNECT_DELAY_MS = 2000;
const TELEMETRY_INTERVAL_MS = 1000;
const DEFAULT_TIMEOUT_MS = 10000;
const MIN_TIMEOUT_MS = 1000;

export class EngineConnection {
  constructor(url = webSocketUrl('/ws')) {
    this.url = url;
    this.socket = null;
    this.nextMessageId = 1;
    this.pending = new Map();
    this.messageListeners = new Set();
    this.stateListeners = new Set();
    this.connected = false;
    this.telemetryTimer = null;
  }

  start() { this.open(); }

  onMessage(listener) { this.messageListeners.add(listener); }
  onStateChange(listener) { this.stateListeners.add(listener); }

  open() {
    const socket = new WebSocket(this.url);
    this.socket = socket;
    socket.addEventListener('open', () => {
      this.setConnected(true);
      this.sendRaw({ cmd: 'telemetry.subscribe' });
      this.telemetryTimer = setInterval(() => this.sendRaw({ cmd: 'telemetry.subscribe' }), TELEMETRY_INTERVAL_MS);
    });
    socket.addEventListener('message', (event) => this.receive(event.data));
    socket.addEventListener('close', () => {
      clearInterval(this.telemetryTimer);
      this.telemetryTimer = null;
      if (this.socket === socket) {
        this.socket = null;
        this.setConnected(false);
        // Pending commands are left to their own time-outs.
        setTimeout(() => this.open(), RECONNECT_DELAY_MS);
      }
    });
  }

  setConnected(connected) {
    this.connected = connected;
    for (const listener of this.stateListeners) listener(connected);
  }

  sendRaw(command) {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) {
      this.socket.send(JSON.stringify(command));
    }
  }

  // Resolves with the reply (an "error" reply included); rejects with
  // "Not connected to engine" or "Command timeout".
  sendCommand(command) {
    if (!this.socket || this.socket.readyState !== WebSocket.OPEN) {
      return Promise.reject(new Error('Not connected to engine'));
    }
    const messageId = this.nextMessageId++;
    const timeoutMs = Math.max(MIN_TIMEOUT_MS, command._timeout_ms || DEFAULT_TIMEOUT_MS);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(messageId);
        reject(new Error('Command timeout'));
      }, timeoutMs);
      this.pending.set(messageId, { resolve, timer });
      this.socket.send(JSON.stringify({ ...command, message_id: messageId }));
    });
  }

  receive(text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch (error) {
      window.orvaneLog?.debug('Ignoring a message that is not JSON', text);
      return;
    }
    const waiter = this.pending.get(message.message_id);
    if (waiter) {
      this.pending.delete(message.message_id);
      clearTimeout(waiter.timer);
      waiter.resolve(message);
    }
    if (message.event === 'preview_ready') return;
    for (const listener of this.messageListeners) listener(message);
  }
}

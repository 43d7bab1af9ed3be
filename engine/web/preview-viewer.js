// Live pictures over "/ws/h264", decoded with WebCodecs. The shared atlas
// viewer carries every screen's program and preview in one stream and cuts
// the decoded picture into the canvases registered per tile ("screen:bus").
// ScreenViewer streams one screen's own program and preview instead.
import { webSocketUrl } from './engine-address.js';

const HEADER_BYTES = 10;
const BUS_PROGRAM = 0;
const BUS_PREVIEW = 1;
const BUS_ATLAS = 2;
const DEFAULT_CODEC = 'avc1.640028';

export function previewsSupported() {
  return typeof window.VideoDecoder === 'function';
}

// Byte 0 bus, byte 1 key frame, bytes 2..9 microseconds (big-endian), then
// one access unit. None for anything shorter than a header and one byte.
export function parsePreviewPacket(buffer) {
  if (buffer.byteLength < HEADER_BYTES + 1) return null;
  const view = new DataView(buffer);
  return {
    bus: view.getUint8(0),
    keyframe: view.getUint8(1) === 1,
    timestamp: Number(view.getBigInt64(2, false)),
    data: new Uint8Array(buffer, HEADER_BYTES),
  };
}

class DecoderSlot {
  constructor(onPicture) {
    this.onPicture = onPicture;
    this.decoder = null;
    this.configKey = null;
    this.waitingForKey = true;
    this.lastTimestamp = -1;
    this.queueLimit = 10;
  }

  configure(codec, width, height) {
    const key = `${codec}/${width}x${height}`;
    if (this.decoder && this.configKey === key) return;
    this.close();
    this.configKey = key;
    this.decoder = new VideoDecoder({
      output: (frame) => this.onPicture(frame),
      error: () => { this.waitingForKey = true; },
    });
    // No preference: Chromium reads 'prefer-hardware' as hardware only, and
    // machines without a GPU decoder would then decode nothing at all.
    this.decoder.configure({ codec, codedWidth: width, codedHeight: height, hardwareAcceleration: 'no-preference', optimizeForLatency: true });
    this.waitingForKey = true;
  }

  decode(packet) {
    if (!this.decoder || this.decoder.state !== 'configured') return;
    if (this.waitingForKey && !packet.keyframe) return;
    // A delta decodes only on top of the frame before it: once one is
    // dropped, everything up to the next key frame is dropped too, or the
    // picture would show the damage until then.
    if (!packet.keyframe && this.decoder.decodeQueueSize >= this.queueLimit) {
      this.waitingForKey = true;
      return;
    }
    this.waitingForKey = false;
    // Timestamps must rise strictly for the decoder to keep its order.
    const timestamp = packet.timestamp > this.lastTimestamp ? packet.timestamp : this.lastTimestamp + 1;
    this.lastTimestamp = timestamp;
    this.decoder.decode(new EncodedVideoChunk({ type: packet.keyframe ? 'key' : 'delta', timestamp, data: packet.data }));
  }

  close() {
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
    this.decoder = null;
    this.configKey = null;
  }
}

class StreamSocket {
  constructor(onOpen, onText, onPacket, onStatus) {
    this.handlers = { onOpen, onText, onPacket, onStatus };
    this.socket = null;
    this.suspended = false;
    this.reconnectTimer = null;
  }

  start() {
    this.suspended = false;
    this.open();
  }

  open() {
    if (this.socket || this.suspended) return;
    const socket = new WebSocket(webSocketUrl('/ws/h264'));
    socket.binaryType = 'arraybuffer';
    this.socket = socket;
    socket.addEventListener('open', () => this.handlers.onOpen(socket));
    socket.addEventListener('message', (event) => {
      if (typeof event.data === 'string') {
        try { this.handlers.onText(JSON.parse(event.data)); } catch (error) { /* not JSON: ignored */ }
      } else {
        const packet = parsePreviewPacket(event.data);
        if (packet) this.handlers.onPacket(packet);
      }
    });
    socket.addEventListener('close', () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.handlers.onStatus('Preview stream reconnecting');
      this.reconnectTimer = setTimeout(() => this.open(), 250);
    });
  }

  suspend() {
    this.suspended = true;
    clearTimeout(this.reconnectTimer);
    const socket = this.socket;
    this.socket = null;
    if (socket) socket.close();
    this.handlers.onStatus('Preview stream suspended');
  }
}

export class AtlasViewer {
  constructor(onStatus = () => {}) {
    this.canvases = new Map();
    this.tiles = new Map();
    this.pendingFrame = null;
    this.slot = new DecoderSlot((frame) => this.present(frame));
    this.stream = new StreamSocket(
      (socket) => socket.send(JSON.stringify({ cmd: 'start_h264_atlas_stream', buses: ['atlas'] })),
      (message) => this.onText(message),
      (packet) => { if (packet.bus === BUS_ATLAS) this.slot.decode(packet); },
      onStatus);
    this.onStatus = onStatus;
  }

  register(screenId, bus, canvas) { this.canvases.set(`${screenId}:${bus}`, canvas); }
  start() { this.stream.start(); }
  suspend() { this.stream.suspend(); }

  onText(message) {
    if (message.type === 'stream_started') this.onStatus('Waiting for the first picture');
    if (message.type !== 'atlas_config') return;
    this.tiles.clear();
    // The engine nests the tiles with the size and codec under "atlas".
    const atlas = message.atlas || {};
    for (const tile of atlas.tiles || message.tiles || []) {
      if (tile.bus !== 'pgm' && tile.bus !== 'pvw') continue;
      this.tiles.set(`${tile.screen_id || 'main'}:${tile.bus}`, tile);
    }
    this.slot.configure(atlas.codec || DEFAULT_CODEC, atlas.width, atlas.height);
  }

  // Drawn on the next animation frame; a newer picture replaces an undrawn one.
  present(frame) {
    if (this.pendingFrame) this.pendingFrame.close();
    this.pendingFrame = frame;
    requestAnimationFrame(() => {
      const picture = this.pendingFrame;
      this.pendingFrame = null;
      if (!picture) return;
      for (const [key, canvas] of this.canvases) {
        const tile = this.tiles.get(key);
        if (!tile) continue;
        canvas.getContext('2d').drawImage(picture, tile.x, tile.y, tile.width, tile.height, 0, 0, canvas.width, canvas.height);
      }
      picture.close();
      this.onStatus('Live');
    });
  }
}

// Program and preview of one screen over "start_h264_stream".
export class ScreenViewer {
  constructor(screenId, canvases, onStatus = () => {}) {
    this.screenId = screenId;
    this.canvases = canvases;  // { pgm: canvas, pvw: canvas }
    this.slots = {
      pgm: new DecoderSlot((frame) => this.draw('pgm', frame)),
      pvw: new DecoderSlot((frame) => this.draw('pvw', frame)),
    };
    this.stream = new StreamSocket(
      (socket) => socket.send(JSON.stringify({ cmd: 'start_h264_stream', screen_id: screenId, buses: ['pgm', 'pvw'] })),
      (message) => this.onText(message),
      (packet) => {
        if (packet.bus === BUS_PROGRAM) this.slots.pgm.decode(packet);
        if (packet.bus === BUS_PREVIEW) this.slots.pvw.decode(packet);
      },
      onStatus);
  }

  start() { this.stream.start(); }
  suspend() { this.stream.suspend(); }

  onText(message) {
    if (message.type === 'codec_config') {
      for (const bus of ['pgm', 'pvw']) {
        const config = message[bus];
        this.slots[bus].configure(config.codec, config.width, config.height);
      }
    } else if (message.type === 'stream_reset') {
      for (const slot of Object.values(this.slots)) slot.waitingForKey = true;
    }
  }

  draw(bus, frame) {
    const canvas = this.canvases[bus];
    canvas.getContext('2d').drawImage(frame, 0, 0, canvas.width, canvas.height);
    frame.close();
  }
}

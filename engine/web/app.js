// The application's shell: the engine connection and its state in the top
// bar, the switcher (screens, the layers of each bus, take and cut), the live
// previews and the hooks the host application calls.
import { EngineConnection } from './engine-connection.js';
import { AtlasViewer, previewsSupported } from './preview-viewer.js';

const connection = new EngineConnection();
const state = { screens: ['main'], currentScreen: 'main' };
const element = (id) => document.getElementById(id);

function showConnection(connected) {
  const badge = element('connection-state');
  badge.textContent = connected ? 'Connected' : 'Disconnected';
  badge.dataset.state = connected ? 'connected' : 'disconnected';
  badge.classList.toggle('connected', connected);
  badge.classList.toggle('disconnected', !connected);
}

function showReply(command, reply) {
  element('last-reply').textContent = JSON.stringify({ cmd: command.cmd, reply });
}

function sendCommand(command) {
  return connection.sendCommand(command);
}

// A command the operator pressed: its reply is shown in the activity line.
async function operatorCommand(command) {
  try {
    showReply(command, await sendCommand(command));
  } catch (error) {
    showReply(command, { type: 'error', message: error.message });
  }
}

function renderLayers(bus, layers) {
  const list = element(`${bus}-layers`);
  list.replaceChildren(...(layers || []).map((layer) => {
    const item = document.createElement('li');
    item.textContent = layer.name || layer.id || JSON.stringify(layer.source || layer);
    return item;
  }));
}

async function fetchBusData(screenId = state.currentScreen) {
  for (const bus of ['pgm', 'pvw']) {
    try {
      const reply = await sendCommand({ cmd: 'bus.get', screen_id: screenId, bus });
      if (reply.type === 'bus_data') renderLayers(bus, reply.layers);
    } catch (error) { /* disconnected or timed out: the next connect refreshes */ }
  }
}

async function refreshScreens() {
  try {
    const reply = await sendCommand({ cmd: 'screens.list' });
    if (Array.isArray(reply.screens) && reply.screens.length > 0) {
      state.screens = reply.screens.map((screen) => screen.id || screen.screen_id || screen);
    }
  } catch (error) { /* keep the screens known so far */ }
  const select = element('screen-select');
  select.replaceChildren(...state.screens.map((id) => new Option(id, id, false, id === state.currentScreen)));
  await fetchBusData();
}

function selectScreen(screenId) {
  state.currentScreen = screenId;
  element('screen-select').value = screenId;
  fetchBusData(screenId);
}

const recentEvents = [];

function onMessage(message) {
  if (message.event) {
    element('last-event').textContent = JSON.stringify(message);
    recentEvents.push(message.event);
    if (recentEvents.length > 10) recentEvents.shift();
    element('recent-events').textContent = recentEvents.join(' ');
    if (message.event === 'bus_layers_changed' && (message.screen_id || 'main') === state.currentScreen) {
      fetchBusData();
    }
  }
  if (message.type === 'bus_data' && message.bus) renderLayers(message.bus, message.layers);
}

let atlas = null;
function startPreviews() {
  if (!previewsSupported()) {
    element('preview-status').textContent = 'Live preview needs WebCodecs (a secure origin or this machine)';
    return;
  }
  atlas = new AtlasViewer((text) => { element('preview-status').textContent = text; });
  atlas.register('main', 'pgm', element('pgm-canvas'));
  atlas.register('main', 'pvw', element('pvw-canvas'));
  atlas.start();
}

element('take-button').addEventListener('click', () => operatorCommand({ cmd: 'switcher.take', screen_id: state.currentScreen }));
element('cut-button').addEventListener('click', () => operatorCommand({ cmd: 'switcher.cut', screen_id: state.currentScreen }));
element('screen-select').addEventListener('change', (event) => selectScreen(event.target.value));

connection.onStateChange((connected) => {
  showConnection(connected);
  if (connected) refreshScreens();
});
connection.onMessage(onMessage);

window.orvaneUi = {
  onHostAppBackground: () => atlas?.suspend(),
  onHostAppForeground: () => setTimeout(() => atlas?.start(), 100),
  getScreens: () => [...state.screens],
  getCurrentScreen: () => state.currentScreen,
  getSelectedPresetScreens: () => [state.currentScreen],
  selectScreen,
  refreshScreens,
  fetchBusData,
  sendCommand,
  getMultiScreenView: () => false,
  setMultiScreenView: () => false,
  getScreenCompositions: () => ({}),
  getScreenLabel: (screenId) => screenId,
  getScreenLabels: () => Object.fromEntries(state.screens.map((id) => [id, id])),
};
// No editor with an undo history exists yet; the hooks answer as handled.
window.orvaneUndo = () => true;
window.orvaneRedo = () => true;

showConnection(false);
connection.start();
startPreviews();

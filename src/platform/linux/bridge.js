// Injected at document start into every page (the top frame only): the page's only way to the
// core. Every message begins with the window's key, which stays in this closure: frames inside
// the page reach the same channel, but without the key the core refuses them.
(function (label, konfiguration, schluessel) {
  'use strict';
  if (window.__WORTFANG__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.wortfang;
  // Taken now, before any script of the page runs, so no later replacement sees the key.
  const post = channel && channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const listeners = new Map();

  function send(message) {
    if (!post) return Promise.reject('Keine Verbindung zum Programmkern');
    return post(schluessel + stringify(message)).then(function (text) {
      const answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }

  function windowOp(op) {
    return function () { return send({ kind: 'window', op: op }); };
  }

  const api = {
    label: label,
    // Where the hosted backend and OpenAI are reached in this run; read-only.
    konfiguration: Object.freeze({
      backendUrl: String(konfiguration.backendUrl || ''),
      backendKey: String(konfiguration.backendKey || ''),
      openaiUrl: String(konfiguration.openaiUrl || ''),
    }),
    invoke: function (name, args) {
      return send({ kind: 'invoke', name: String(name), args: args == null ? {} : args });
    },
    listen: function (event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      const entry = { handler: handler };
      set.add(entry);
      return function () { set.delete(entry); };
    },
    emit: function (event, payload) {
      return send({ kind: 'emit', event: String(event), payload: payload === undefined ? null : payload });
    },
    window: Object.freeze({
      hide: windowOp('hide'),
      show: windowOp('show'),
      focus: windowOp('focus'),
      unminimize: windowOp('unminimize'),
      isMinimized: windowOp('isMinimized'),
      scaleFactor: windowOp('scaleFactor'),
      innerSize: windowOp('innerSize'),
      outerPosition: windowOp('outerPosition'),
      startDragging: windowOp('startDragging'),
      currentMonitor: windowOp('currentMonitor'),
    }),
    clipboard: Object.freeze({
      writeText: function (text) { return send({ kind: 'clipboard', op: 'writeText', text: String(text) }); },
      readText: function () { return send({ kind: 'clipboard', op: 'readText' }); },
    }),
    dialog: Object.freeze({
      open: function (options) { return send({ kind: 'dialog', op: 'open', options: options || {} }); },
      save: function (options) { return send({ kind: 'dialog', op: 'save', options: options || {} }); },
    }),
    log: function (level, message, location) {
      return send({ kind: 'log', level: level, message: String(message), location: location == null ? null : String(location) });
    },
  };
  Object.defineProperty(api, '__deliver', {
    value: function (event, payload) {
      const set = listeners.get(event);
      if (!set) return;
      for (const entry of Array.from(set)) {
        try { entry.handler(payload); } catch (error) { console.error(error); }
      }
    },
  });
  Object.defineProperty(window, '__WORTFANG__', { value: Object.freeze(api), writable: false, configurable: false });
})(__WORTFANG_LABEL__, __WORTFANG_KONFIGURATION__, __WORTFANG_SCHLUESSEL__);

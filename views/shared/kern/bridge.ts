// Typed access to the object the core injects into every page at document start.
// Pages use these wrappers (or commands.ts / events.ts on top of them) and never
// touch window.__WORTFANG__ themselves.

export type LogLevel = 1 | 2 | 3 | 4 | 5;

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface OpenDialogOptions extends SaveDialogOptions {
  directory?: boolean;
}

export interface BridgeWindow {
  hide(): Promise<void>;
  show(): Promise<void>;
  focus(): Promise<void>;
  unminimize(): Promise<void>;
  startDragging(): Promise<void>;
  isMinimized(): Promise<boolean>;
  scaleFactor(): Promise<number>;
  /** Physical pixels. */
  innerSize(): Promise<PhysicalSize>;
  /** Physical pixels. */
  outerPosition(): Promise<PhysicalPosition>;
  currentMonitor(): Promise<Monitor | null>;
}

/** Where the hosted backend and OpenAI are reached in this run: the build's values or
 *  the environment's replacements, as the core hands them over. Empty text: not set. */
export interface BackendKonfiguration {
  readonly backendUrl: string;
  readonly backendKey: string;
  readonly openaiUrl: string;
}

export interface WortfangBridge {
  readonly label: string;
  /** Frozen; read it through backend.ts. */
  readonly konfiguration: BackendKonfiguration;
  /** Resolves with the command's JSON result, rejects with the core's error string. */
  invoke(name: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  emit(event: string, payload?: unknown): Promise<void>;
  readonly window: BridgeWindow;
  readonly clipboard: {
    writeText(text: string): Promise<void>;
    readText(): Promise<string | null>;
  };
  readonly dialog: {
    open(opts?: OpenDialogOptions): Promise<string | null>;
    save(opts?: SaveDialogOptions): Promise<string | null>;
  };
  log(level: LogLevel, message: string, location?: string): Promise<void>;
}

declare global {
  // `var` so that both window.__WORTFANG__ and globalThis.__WORTFANG__ are typed.
  var __WORTFANG__: WortfangBridge | undefined;
}

/** Rejection text when the page runs outside the program (plain browser, tests). */
export const BRIDGE_FEHLT = "WortFang-Kern nicht erreichbar: window.__WORTFANG__ fehlt";

/** The injected bridge, or undefined outside the program. Looked up on every call
 *  so that importing a module never depends on the bridge being there. */
export function findBridge(): WortfangBridge | undefined {
  return globalThis.__WORTFANG__;
}

function requireBridge(): WortfangBridge {
  const b = findBridge();
  if (!b) throw new Error(BRIDGE_FEHLT);
  return b;
}

/** The text of a failure: the core rejects with its error text, code with an Error. */
export function fehlerText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

// Runs `fn` against the bridge; a missing bridge or a synchronous throw becomes
// a rejection, so callers only ever need a .catch().
function call<T>(fn: (b: WortfangBridge) => Promise<T>): Promise<T> {
  const b = findBridge();
  if (!b) return Promise.reject(BRIDGE_FEHLT);
  try {
    return fn(b);
  } catch (e) {
    return Promise.reject(fehlerText(e));
  }
}

/** Label of this page's window ("main", "settings", ...), or null outside the program. */
export function windowLabel(): string | null {
  return findBridge()?.label ?? null;
}

export function invoke<T>(name: string, args?: object): Promise<T> {
  return call((b) => (args === undefined ? b.invoke(name) : b.invoke(name, args)) as Promise<T>);
}

/** Throws when the bridge is missing: a listener that silently never fires is worse. */
export function listenRaw(event: string, handler: (payload: unknown) => void): () => void {
  return requireBridge().listen(event, handler);
}

export function emitRaw(event: string, payload?: unknown): Promise<void> {
  return call((b) => b.emit(event, payload));
}

export const currentWindow: BridgeWindow = {
  hide: () => call((b) => b.window.hide()),
  show: () => call((b) => b.window.show()),
  focus: () => call((b) => b.window.focus()),
  unminimize: () => call((b) => b.window.unminimize()),
  startDragging: () => call((b) => b.window.startDragging()),
  isMinimized: () => call((b) => b.window.isMinimized()),
  scaleFactor: () => call((b) => b.window.scaleFactor()),
  innerSize: () => call((b) => b.window.innerSize()),
  outerPosition: () => call((b) => b.window.outerPosition()),
  currentMonitor: () => call((b) => b.window.currentMonitor()),
};

export const clipboard = {
  writeText: (text: string): Promise<void> => call((b) => b.clipboard.writeText(text)),
  readText: (): Promise<string | null> => call((b) => b.clipboard.readText()),
};

export const fileDialog = {
  open: (opts?: OpenDialogOptions): Promise<string | null> => call((b) => b.dialog.open(opts)),
  save: (opts?: SaveDialogOptions): Promise<string | null> => call((b) => b.dialog.save(opts)),
};

export function writeLog(level: LogLevel, message: string, location?: string): Promise<void> {
  return call((b) => b.log(level, message, location));
}

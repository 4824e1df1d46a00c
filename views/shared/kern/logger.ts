// Mirrors the page's console into the core log, so a view's lines land in the
// same file as the core's, with the caller's source location.

import { findBridge, type LogLevel } from "./bridge";

type ConsoleMethod = "log" | "info" | "warn" | "error" | "debug" | "trace";

export const LEVELS: Record<ConsoleMethod, LogLevel> = {
  trace: 1,
  debug: 2,
  log: 3,
  info: 3,
  warn: 4,
  error: 5,
};

// Kept on the console object itself, so a second copy of this module (another
// bundle in the same page) also sees that the console is already mirrored.
const INSTALLED = Symbol.for("wortfang.logger.installed");

export function formatArg(v: unknown): string {
  if (typeof v === "string") return v;
  if (v instanceof Error) {
    // JavaScriptCore's stack lists only frames, without name and message.
    const head = `${v.name}: ${v.message}`;
    if (!v.stack) return head;
    return v.stack.includes(v.message) ? v.stack : `${head}\n${v.stack}`;
  }
  try {
    const json = JSON.stringify(v);
    if (json !== undefined) return json;
  } catch {
    // circular or BigInt: fall through
  }
  return String(v);
}

/** Characters of an outside text (a service's answer) that a log line carries at most. */
export const AUSZUG_ZEICHEN = 300;

/** An outside text as a log line carries it: whole up to the limit, else its beginning and its length. */
export function auszug(text: string, grenze = AUSZUG_ZEICHEN): string {
  if (text.length <= grenze) return text;
  // A character outside the BMP is two code units: keep both or neither.
  const ende = /[\uD800-\uDBFF]/.test(text.charAt(grenze - 1)) ? grenze - 1 : grenze;
  return `${text.slice(0, ende)}... (${text.length} Zeichen)`;
}

export function formatArgs(args: readonly unknown[]): string {
  return args.map(formatArg).join(" ");
}

// WebKit: "fn@url:line:col", "@url:line:col", "url:line:col", "fn@[native code]".
const WEBKIT_FRAME = /^(?:(.*?)@)?(.+):(\d+):(\d+)$/;
// V8 (unit tests under Node): "    at fn (url:line:col)" or "    at url:line:col".
const V8_FRAME = /^\s*at (?:(.+?) \((.+):(\d+):(\d+)\)|(.+):(\d+):(\d+))$/;

/** "scheme://host/assets/main.js?x" -> "assets/main.js". */
function shortFile(url: string): string {
  return url.replace(/[?#].*$/, "").replace(/^[a-z][a-z0-9+.-]*:\/\/[^/]*\//i, "");
}

export interface Frame {
  fn: string;
  file: string;
  line: number;
  col: number;
}

export function parseFrame(line: string): Frame | null {
  const text = line.trim();
  const v8 = V8_FRAME.exec(line);
  if (v8) {
    const [, fn, f1, l1, c1, f2, l2, c2] = v8;
    return fn !== undefined
      ? { fn: fn.replace(/^async /, ""), file: shortFile(f1!), line: +l1!, col: +c1! }
      : { fn: "", file: shortFile(f2!), line: +l2!, col: +c2! };
  }
  const wk = WEBKIT_FRAME.exec(text);
  if (!wk) return null;
  const [, fn = "", file, l, c] = wk;
  return { fn, file: shortFile(file!), line: +l!, col: +c! };
}

/**
 * Location "fn@file:line:col" of the frame `depth` steps above the function that
 * created `stack` (depth 1 = its caller). Frames without a source position (native
 * code, e.g. console.log handed to forEach) are passed over.
 */
export function callerLocation(stack: string | undefined, depth = 1): string | undefined {
  if (!stack) return undefined;
  const frames = stack
    .split("\n")
    .map(parseFrame)
    .filter((f): f is Frame => f !== null);
  const f = frames[depth];
  if (!f) return undefined;
  return `${f.fn || "anonymous"}@${f.file}:${f.line}:${f.col}`;
}

/**
 * Wraps console.log/info/warn/error/debug/trace so that each line also goes to
 * the core log. The original method always runs. Safe to call more than once.
 */
export function installLogger(): void {
  const con = console as Console & { [INSTALLED]?: boolean };
  if (con[INSTALLED]) return;
  con[INSTALLED] = true;

  // Set while a line is being forwarded: anything the bridge itself prints to
  // the console then must not be forwarded again.
  let forwarding = false;

  for (const method of Object.keys(LEVELS) as ConsoleMethod[]) {
    const original = con[method];
    const level = LEVELS[method];
    const wrapped = function (this: unknown, ...args: unknown[]): void {
      original.apply(con, args);
      const bridge = findBridge();
      if (!bridge || forwarding) return;
      forwarding = true;
      try {
        const location = callerLocation(new Error().stack);
        // A failed log call has nowhere to go but the console, which would loop.
        bridge.log(level, formatArgs(args), location).catch(() => {});
      } catch {
        // same as above
      } finally {
        forwarding = false;
      }
    };
    con[method] = wrapped;
  }
}

/** A rejection handler for a step whose failure only needs to be logged: `.catch(protokolliert("[X] …:"))`. */
export function protokolliert(was: string): (fehler: unknown) => void {
  return (fehler) => console.error(was, fehler);
}

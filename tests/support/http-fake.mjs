// What the local stand-ins for remote services share: answering, reading a body, and running
// as a process of their own for the desktop tests.

import fs from "node:fs";
import http from "node:http";

/**
 * @param {http.ServerResponse} res
 * @param {number} status
 * @param {unknown} body  undefined sends no body; a string is sent as it is
 * @param {Record<string, string>} [headers]
 */
export function send(res, status, body, headers = {}) {
  const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
  const type =
    body === undefined ? {} : { "Content-Type": typeof body === "string" ? "text/plain; charset=utf-8" : "application/json; charset=utf-8" };
  res.writeHead(status, { ...type, ...headers, "Content-Length": Buffer.byteLength(text) });
  res.end(text);
}

/** @returns {Promise<string>} */
export function readBody(/** @type {http.IncomingMessage} */ req) {
  return new Promise((resolve, reject) => {
    /** @type {Buffer[]} */
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    req.on("error", reject);
  });
}

/** Listens on 127.0.0.1 (port 0: any free one); resolves with the port it got. */
export async function listenLocal(/** @type {http.Server} */ server, port = 0) {
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve(undefined));
  });
  const address = server.address();
  return typeof address === "object" && address ? address.port : port;
}

/**
 * When the module at `moduleUrl` is the script node was started with: starts the fake with the
 * options given as JSON in the first argument, prints "PORT <n>" once it listens, and ends on
 * SIGTERM or when its stdin, if that is a pipe, closes.
 * @param {string} moduleUrl  the caller's import.meta.url
 * @param {(options: any) => Promise<{ port: number, close: () => Promise<unknown> }>} start
 */
export async function runAsProcessIfMain(moduleUrl, start) {
  const main = process.argv[1] && decodeURIComponent(new URL(moduleUrl).pathname) === fs.realpathSync(process.argv[1]);
  if (!main) return;
  const options = process.argv[2] ? JSON.parse(process.argv[2]) : {};
  const fake = await start(options);
  process.stdout.write(`PORT ${fake.port}\n`);
  const stop = () => fake.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
  // Only a pipe tells that the parent is gone; /dev/null or a terminal would end it at once or never.
  const stdin = fs.fstatSync(0);
  if (stdin.isFIFO() || stdin.isSocket()) {
    process.stdin.on("end", stop);
    process.stdin.on("close", stop);
    process.stdin.resume();
  }
}

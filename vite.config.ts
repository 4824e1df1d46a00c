/// <reference types="vitest/config" />
import { env } from "node:process";
import { defineConfig } from "vite";

// One entry per window. The built files are compiled into the core and served
// from its own scheme, so names stay free of content hashes and the resource
// list stays stable across edits.
const pages = [
  "index",
  "settings",
  "erststart",
  "einfuehrung",
  "schwebeknopf",
  "aufnahmeanzeige",
  "screenshot-overlay",
];

const root = new URL("./views/", import.meta.url);

// Which build this is, for the settings card "Über" (views/einstellungen/fassung.ts). A build
// server sets the variables; a local build leaves them empty and shows "#dev", "local", "unknown".
const fassung = {
  nummer: env.WORTFANG_BUILD_NUMMER ?? "",
  zeit: new Date().toISOString(),
  branch: env.WORTFANG_BUILD_BRANCH ?? "",
  commit: env.WORTFANG_BUILD_COMMIT ?? "",
};

export default defineConfig({
  root: "views",
  // Preact's automatic JSX runtime through esbuild; no framework plug-in needed.
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  resolve: {
    // @testing-library/preact and any React-minded code reach Preact itself.
    alias: { react: "preact/compat", "react-dom": "preact/compat" },
  },
  define: { __WORTFANG_FASSUNG__: JSON.stringify(fassung) },
  base: "/",
  publicDir: false,
  // Keep caches beside the real node_modules, not inside the pages folder.
  cacheDir: "../node_modules/.vite",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    sourcemap: false,
    // Readable function names and lines make the locations in the core log useful;
    // size hardly matters for files compiled into the binary.
    minify: false,
    // The preload polyfill fetches modules with fetch(); our scheme does not need it.
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: Object.fromEntries(
        pages.map((p) => [p, decodeURIComponent(new URL(`${p}.html`, root).pathname)]),
      ),
      output: {
        entryFileNames: "assets/[name].js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    // The support servers for tests live beside the core's tests and have tests of their own.
    include: ["**/*.test.ts", "**/*.test.tsx", "../tests/support/**/*.test.mjs"],
    exclude: ["dist/**", "**/node_modules/**"],
    // Logic modules run on plain Node; component tests opt into happy-dom with
    // a "// @vitest-environment happy-dom" line at their top.
    environment: "node",
    // The backend's client builds its realtime part with the client, and that wants a
    // WebSocket, which Node 20 gives only behind this flag. The pages never use realtime.
    poolOptions: { forks: { execArgv: ["--experimental-websocket"] } },
  },
});

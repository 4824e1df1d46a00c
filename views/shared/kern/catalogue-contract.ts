// Compares the views' command wrappers (commands.ts) and event names (events.ts) with the
// core's catalogue, which the core's build writes as JSON. Test support only: no page imports it.
//
//   const catalogue = loadCatalogue(catalogueFile(root));
//   const views = readViews({ commands: root + "views/shared/commands.ts", events: ... });
//   compareCommands(catalogue, views.wrappers)   // [] when both sides agree
//
// The wrappers are read with the TypeScript compiler, so what is compared is what a caller can
// pass, not a list typed a second time.

import ts from "typescript";

export type CoreType = "string" | "boolean" | "number" | "u32" | "i32" | "integer" | "object";

export interface CoreArg {
  key: string;
  type: CoreType;
  /** May be left out or sent as null. */
  optional: boolean;
  fields?: CoreArg[];
}

export interface CoreCommand {
  name: string;
  runs: "main" | "worker";
  args: CoreArg[];
}

export interface Catalogue {
  commands: CoreCommand[];
  events: string[];
}

type Kind = "string" | "boolean" | "number" | "object" | "other";

/** One key a wrapper lets its caller send. */
export interface WrapperArg {
  key: string;
  kind: Kind;
  /** Declared with `?` or accepting null/undefined. */
  optional: boolean;
  fields: WrapperArg[];
}

export interface Wrapper {
  fn: string;
  command: string;
  args: WrapperArg[];
  /** The wrapper may be called without an argument object. */
  argsOptional: boolean;
}

export interface ViewSide {
  wrappers: Wrapper[];
  /** Values of `EVENTS`. */
  eventConstants: string[];
  /** Keys of `EventPayloads`. */
  eventPayloads: string[];
  /** Declarations that cannot be read as a wrapper or an event list. */
  problems: string[];
}

/** Where the core's build put the catalogue: $WORTFANG_CATALOGUE, else build/catalogue.json. */
export function catalogueFile(root: string): string {
  const env = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env;
  return env?.WORTFANG_CATALOGUE || `${root}build/catalogue.json`;
}

/** A file's text through the compiler's own file access (the views have no Node type declarations). */
export function readText(file: string): string {
  const text = ts.sys.readFile(file);
  if (text === undefined) throw new Error(`${file} cannot be read`);
  return text;
}

export function loadCatalogue(file: string): Catalogue {
  const text = ts.sys.readFile(file);
  if (text === undefined) {
    throw new Error(
      `The core's command catalogue ${file} is missing. The core's build writes it: ` +
        `run "make build" first, or point WORTFANG_CATALOGUE at the catalogue.json of your build folder.`,
    );
  }
  return JSON.parse(text) as Catalogue;
}

const COMPILER_OPTIONS: ts.CompilerOptions = {
  strict: true,
  noEmit: true,
  target: ts.ScriptTarget.ES2022,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  lib: ["lib.es2022.d.ts"],
  types: [],
};

// Library files parsed once for every program made here.
const parsed = new Map<string, ts.SourceFile>();

/** Reads both files; `replaced` gives other contents for some of them (tests of the check). */
export function readViews(
  files: { commands: string; events: string },
  replaced: Record<string, string> = {},
): ViewSide {
  const host = ts.createCompilerHost(COMPILER_OPTIONS);
  const readFile = host.readFile.bind(host);
  host.readFile = (name) => replaced[name] ?? readFile(name);
  host.getSourceFile = (name, version) => {
    const own = name in replaced;
    if (!own && parsed.has(name)) return parsed.get(name);
    const text = host.readFile(name);
    if (text === undefined) return undefined;
    const file = ts.createSourceFile(name, text, version);
    if (!own && name.includes("/node_modules/")) parsed.set(name, file);
    return file;
  };
  const program = ts.createProgram([files.commands, files.events], COMPILER_OPTIONS, host);
  const checker = program.getTypeChecker();
  const problems: string[] = [];
  const source = (name: string) => {
    const file = program.getSourceFile(name);
    if (!file) throw new Error(`${name} cannot be read`);
    return file;
  };
  return {
    wrappers: readWrappers(checker, source(files.commands), problems),
    ...readEvents(source(files.events), problems),
    problems,
  };
}

function isExported(node: ts.Node): boolean {
  return ts.canHaveModifiers(node) && !!ts.getModifiers(node)?.some((m) => m.kind === ts.SyntaxKind.ExportKeyword);
}

function readWrappers(checker: ts.TypeChecker, file: ts.SourceFile, problems: string[]): Wrapper[] {
  const wrappers: Wrapper[] = [];
  for (const statement of file.statements) {
    if (!ts.isFunctionDeclaration(statement) || !statement.name || !isExported(statement)) continue;
    const fn = statement.name.text;
    const params = statement.parameters;
    const param = params[0];
    const call = invokeCall(statement);
    const passes = call && (param ? call.passed === param.name.getText(file) : call.passed === undefined);
    if (!call || !passes || params.length > 1) {
      problems.push(`${fn}: a wrapper must be \`return invoke("command")\` or \`return invoke("command", args)\``);
      continue;
    }
    if (!param) {
      wrappers.push({ fn, command: call.command, args: [], argsOptional: true });
      continue;
    }
    const type = checker.getNonNullableType(checker.getTypeAtLocation(param));
    wrappers.push({
      fn,
      command: call.command,
      args: readShape(checker, type, param, 0),
      argsOptional: !!param.questionToken || !!param.initializer,
    });
  }
  return wrappers;
}

/** The command name and the passed identifier of a body that is exactly one `return invoke(...)`. */
function invokeCall(fn: ts.FunctionDeclaration): { command: string; passed?: string } | null {
  const statements = fn.body?.statements;
  if (!statements || statements.length !== 1) return null;
  const only = statements[0]!;
  if (!ts.isReturnStatement(only) || !only.expression || !ts.isCallExpression(only.expression)) return null;
  const call = only.expression;
  if (!ts.isIdentifier(call.expression) || call.expression.text !== "invoke") return null;
  const [name, args, ...rest] = call.arguments;
  if (!name || !ts.isStringLiteral(name) || rest.length) return null;
  if (args && !ts.isIdentifier(args)) return null;
  return { command: name.text, passed: args?.text };
}

function isNullish(type: ts.Type): boolean {
  const nullish = ts.TypeFlags.Null | ts.TypeFlags.Undefined | ts.TypeFlags.Void;
  return type.isUnion() ? type.types.some((t) => (t.flags & nullish) !== 0) : (type.flags & nullish) !== 0;
}

function kindOf(type: ts.Type): Kind {
  if (type.flags & ts.TypeFlags.StringLike) return "string";
  if (type.flags & ts.TypeFlags.BooleanLike) return "boolean";
  if (type.flags & ts.TypeFlags.NumberLike) return "number";
  if (type.isUnion()) {
    const kinds = new Set(type.types.map(kindOf));
    return kinds.size === 1 ? [...kinds][0]! : "other";
  }
  if (type.flags & ts.TypeFlags.Object && type.getCallSignatures().length === 0) return "object";
  return "other";
}

function readShape(checker: ts.TypeChecker, type: ts.Type, at: ts.Node, depth: number): WrapperArg[] {
  if (depth > 4) return [];
  return checker.getPropertiesOfType(type).map((property) => {
    const declared = checker.getTypeOfSymbolAtLocation(property, at);
    const base = checker.getNonNullableType(declared);
    const kind = kindOf(base);
    return {
      key: property.name,
      kind,
      optional: (property.flags & ts.SymbolFlags.Optional) !== 0 || isNullish(declared),
      fields: kind === "object" ? readShape(checker, base, at, depth + 1) : [],
    };
  });
}

function readEvents(file: ts.SourceFile, problems: string[]) {
  let eventConstants: string[] | null = null;
  let eventPayloads: string[] | null = null;
  for (const statement of file.statements) {
    if (ts.isVariableStatement(statement)) {
      for (const declaration of statement.declarationList.declarations) {
        if (!ts.isIdentifier(declaration.name) || declaration.name.text !== "EVENTS") continue;
        let value = declaration.initializer;
        while (value && (ts.isAsExpression(value) || ts.isSatisfiesExpression(value))) value = value.expression;
        if (!value || !ts.isObjectLiteralExpression(value)) break;
        eventConstants = value.properties.map((p) =>
          ts.isPropertyAssignment(p) && ts.isStringLiteral(p.initializer) ? p.initializer.text : `<${p.getText(file)}>`,
        );
      }
    } else if (ts.isInterfaceDeclaration(statement) && statement.name.text === "EventPayloads") {
      eventPayloads = statement.members.map((m) =>
        m.name && (ts.isStringLiteral(m.name) || ts.isIdentifier(m.name)) ? m.name.text : `<${m.getText(file)}>`,
      );
    }
  }
  if (!eventConstants) problems.push("events.ts: no `export const EVENTS = { ... }` object of names");
  if (!eventPayloads) problems.push("events.ts: no `interface EventPayloads`");
  return { eventConstants: eventConstants ?? [], eventPayloads: eventPayloads ?? [] };
}

const camel = (name: string) => name.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());

function kindOfCore(type: CoreType): Kind {
  return type === "string" || type === "boolean" || type === "object" ? type : "number";
}

function compareArgs(command: string, core: CoreArg[], wrapper: WrapperArg[], prefix: string, out: string[]) {
  const left = new Map(wrapper.map((arg) => [arg.key, arg]));
  for (const arg of core) {
    const key = prefix + arg.key;
    const mine = left.get(arg.key);
    if (!mine) {
      out.push(`${command}: the wrapper lacks '${key}'`);
      continue;
    }
    left.delete(arg.key);
    if (mine.kind !== kindOfCore(arg.type)) {
      out.push(`${command}: '${key}' is ${mine.kind} in the wrapper, ${arg.type} in the core`);
    }
    // Requiring what the core would let go is allowed; the opposite sends calls the core refuses.
    if (mine.optional && !arg.optional) {
      out.push(`${command}: '${key}' may be left out in the wrapper, but the core requires it`);
    }
    if (arg.type === "object" && mine.kind === "object") {
      compareArgs(command, arg.fields ?? [], mine.fields, `${key}.`, out);
    }
  }
  for (const key of left.keys()) out.push(`${command}: the wrapper sends '${prefix}${key}', which the core does not know`);
}

/** Every disagreement between the core's commands and the wrappers; empty when they agree. */
export function compareCommands(catalogue: Catalogue, wrappers: Wrapper[]): string[] {
  const out: string[] = [];
  const byCommand = new Map<string, Wrapper>();
  for (const wrapper of wrappers) {
    const earlier = byCommand.get(wrapper.command);
    if (earlier) out.push(`${wrapper.command}: two wrappers, ${earlier.fn} and ${wrapper.fn}`);
    byCommand.set(wrapper.command, wrapper);
  }
  for (const command of catalogue.commands) {
    const wrapper = byCommand.get(command.name);
    if (!wrapper) {
      out.push(`${command.name}: no wrapper in commands.ts`);
      continue;
    }
    byCommand.delete(command.name);
    if (wrapper.fn !== camel(command.name)) {
      out.push(`${command.name}: the wrapper is called ${wrapper.fn}, not ${camel(command.name)}`);
    }
    compareArgs(command.name, command.args, wrapper.args, "", out);
    const required = command.args.filter((arg) => !arg.optional).map((arg) => `'${arg.key}'`);
    if (wrapper.argsOptional && required.length) {
      out.push(`${command.name}: the wrapper may be called without arguments, but the core requires ${required.join(", ")}`);
    }
  }
  for (const wrapper of byCommand.values()) {
    out.push(`${wrapper.command}: ${wrapper.fn} calls a command the core does not have`);
  }
  return out;
}

/** Every event name that one side has and the other lacks; `where` names the views' list. */
export function compareEvents(catalogue: Catalogue, names: string[], where: string): string[] {
  const out: string[] = [];
  const core = new Set(catalogue.events);
  const views = new Set(names);
  for (const name of catalogue.events) if (!views.has(name)) out.push(`"${name}": missing in ${where}`);
  for (const name of names) if (!core.has(name)) out.push(`"${name}": in ${where}, but the core does not know it`);
  return out;
}

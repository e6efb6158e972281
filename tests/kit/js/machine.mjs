// Machines of a logger network on one host: each is a network namespace with a cable to a switch of the host's own.
// To be run in a network namespace of the test's own (`unshare --net`), which is where the switches and the browser are.
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { configurationOf, withFewChildren } from "./live_view_apache.mjs";
import { Part } from "./part.mjs";
import * as paths from "./paths.mjs";
import { fillTemplate } from "./template.mjs";
import { until } from "./wait.mjs";

const kBusPort = 20010;
const kWebPort = 8080;
// What the programs of a machine are asked for by their bus server.
const [kBusUser, kBusPassword] = ["live-view", "inside"];
const kAuthorization = `authorization { user: ${kBusUser}, password: ${kBusPassword} }`;

export const ip = (...args) => execFileSync("ip", args, { stdio: ["ignore", "pipe", "pipe"] });

// Two switches with a cable between them, and the browser's machine at the first one.
export function layCables() {
  ip("link", "set", "lo", "up");
  for (const name of ["switch0", "switch1"]) ip("link", "add", name, "type", "bridge");
  ip("link", "add", "between0", "type", "veth", "peer", "name", "between1");
  for (const side of [0, 1]) {
    ip("link", "set", `between${side}`, "master", `switch${side}`);
    ip("link", "set", `between${side}`, "up");
    ip("link", "set", `switch${side}`, "up");
  }
  ip("address", "add", "10.77.0.254/24", "dev", "switch0");
}

// Cuts the network into two halves, or joins them again.
export const joinHalves = (joined) => ip("link", "set", "between0", joined ? "up" : "down");

export class Machine {
  #holder;
  #dir;
  #hasCable = false;

  // number: 1 to 9; the last digit of its addresses. side: the switch that its cable leads to.
  constructor(dir, number, side) {
    this.number = number;
    this.address = `10.77.0.${number}`;
    this.mac = `02:00:00:00:77:0${number}`;
    this.name = `Machine ${number}`;
    this.#dir = path.join(dir, `machine${number}`);
    mkdirSync(path.join(this.#dir, "page"), { recursive: true });
    chmodSync(this.#dir, 0o755);
    // Holds the namespace for as long as this process lives.
    this.#holder = spawn("setpriv", ["--pdeathsig", "KILL", "--", "unshare", "--net", "sleep", "infinity"], { stdio: "ignore" });
    this.side = side;
  }

  get url() {
    return `ws://${this.address}:${kWebPort}/live`;
  }

  get errorLog() {
    return path.join(this.#dir, "error.log");
  }

  // Plugs it in.
  async connect() {
    const cable = `cable${this.number}`;
    const own = readlink("/proc/self/ns/net");
    const there = () => readlink(`/proc/${this.#holder.pid}/ns/net`);
    await until("a network of its own", () => there() !== "" && there() !== own);
    ip("link", "add", cable, "type", "veth", "peer", "name", "eth0", "address", this.mac, "netns", String(this.#holder.pid));
    this.#hasCable = true;
    ip("link", "set", cable, "master", `switch${this.side}`, "up");
    for (const args of [
      ["link", "set", "lo", "up"],
      ["link", "set", "eth0", "up"],
      ["address", "add", `${this.address}/24`, "dev", "eth0"],
    ]) {
      execFileSync("nsenter", [...this.#inside, "ip", ...args]);
    }
  }

  // Pulls the cable, or puts it back.
  plug(plugged) {
    ip("link", "set", `cable${this.number}`, plugged ? "up" : "down");
  }

  // Takes its cable from the switch: only the browser's machine reaches it from now on, and is reached, at the address
  // that this answers with.
  moveAway() {
    const cable = `cable${this.number}`;
    const address = "10.77.0.253";
    ip("link", "set", cable, "nomaster");
    ip("address", "add", `${address}/32`, "dev", cable);
    ip("route", "add", `${this.address}/32`, "dev", cable, "src", address);
    return address;
  }

  // joint: what joins its bus server with those of others.
  async startBus(joint) {
    const file = path.join(this.#dir, "nats-server.conf");
    writeFileSync(
      file,
      fillTemplate(readFileSync(paths.natsTemplate, "utf8"), { BUS_PORT: kBusPort, AUTHORIZATION: kAuthorization }) + joint,
    );
    this.bus = this.#part("nats-server", paths.natsServer, ["-c", file]);
    await until(
      () => `the bus of ${this.name}: ${this.bus.output}`,
      () => this.bus.output.includes("Server is ready"),
    );
  }

  // Without asking it to end: servers with routes have been seen to take no notice of it.
  async replaceBus(joint) {
    await this.bus.kill();
    await this.startBus(joint);
  }

  // With the address that its interface has.
  async startLogger() {
    const options = ["--name", this.name, "--source", "drive", "--network-offset", 8 * (this.number - 1)];
    this.logger = this.#part("desklogger", paths.deskLogger, options);
    await until(
      () => `the logger of ${this.name}: ${this.logger.output}`,
      () => this.logger.output.includes(`desklogger ${this.mac} ready`),
    );
  }

  async startWeb() {
    const user = process.getuid() === 0 ? "www-data" : `#${process.getuid()}`;
    const apache = { dir: this.#dir, port: kWebPort, user, group: user, errorLog: this.errorLog };
    const shipped = configurationOf(apache, { plugin: paths.plugin, names: this.address, env: this.#environment });
    const text = withFewChildren(shipped).replace("Listen 127.0.0.1:", `Listen ${this.address}:`);
    const file = path.join(this.#dir, "httpd.conf");
    writeFileSync(file, text);
    writeFileSync(path.join(this.#dir, "page/index.html"), "");
    this.web = this.#part("Apache", paths.apache, ["-f", file, "-DFOREGROUND"]);
    const answers = () => fetch(`http://${this.address}:${kWebPort}/`).catch(() => null);
    await until(() => `the web server of ${this.name}: ${this.web.output}`, answers);
  }

  async stop() {
    try {
      await this.web?.stop({ signal: "SIGWINCH", timeout: 60_000 });
      await this.logger?.stop();
      await this.bus?.kill();
    } finally {
      // The kernel takes its time to do away with a namespace, and the next machine of that number has a cable of this name.
      if (this.#hasCable) ip("link", "delete", `cable${this.number}`);
      this.#holder.kill("SIGKILL");
    }
  }

  get #inside() {
    return ["--target", String(this.#holder.pid), "--net", "--"];
  }

  #part(name, command, args) {
    const env = { ...paths.sanitizerPreload(), ...this.#environment };
    return new Part(`${name} of ${this.name}`, "nsenter", [...this.#inside, command, ...args], { env });
  }

  get #environment() {
    return {
      KRPBUS_SERVER: `nats://${kBusUser}:${kBusPassword}@127.0.0.1:${kBusPort}`,
      KSL_CONFIG_FILE: path.join(path.dirname(this.#dir), "network.xml"),
    };
  }
}

function readlink(file) {
  try {
    return execFileSync("readlink", [file], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  } catch {
    return "";
  }
}

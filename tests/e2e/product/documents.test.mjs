// The commands and configurations that the documents show, taken from them and used. The protocol's exchanges, clients,
// machines and packages have tests of their own.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { BusServer } from "../../kit/js/bus_server.mjs";
import { Client } from "../../kit/js/client.mjs";
import { LiveViewApache } from "../../kit/js/live_view_apache.mjs";
import { completeInfo } from "../../kit/js/network.mjs";
import { Part } from "../../kit/js/part.mjs";
import * as paths from "../../kit/js/paths.mjs";
import { until } from "../../kit/js/wait.mjs";

const documentOf = (name) => readFileSync(path.join(paths.sourceDir, name), "utf8");

// The indented blocks of a document, without the indentation.
const blocksOf = (name) =>
  [...documentOf(name).matchAll(/(?:^ {4}.*\n(?:^\n(?= {4}))?)+/gm)].map(([block]) => block.replaceAll(/^ {4}/gm, ""));

function blockWith(name, words) {
  const block = blocksOf(name).find((text) => text.includes(words));
  assert.ok(block, `${name} has no block with ${words}`);
  return block;
}

let dir;
before(() => {
  dir = mkdtempSync(path.join(os.tmpdir(), "live-view-documents-"));
  chmodSync(dir, 0o755);
});
after(() => rmSync(dir, { recursive: true }));

describe("the documents' Apache configurations", () => {
  for (const document of ["README.md", "docs/host.md"]) {
    test(`are taken by Apache: ${document}`, () => {
      const block = blockWith(document, "WebSocketHandler ")
        .replace("/usr/lib/apache2/modules/mod_websocket.so", paths.webSocketModule)
        .replace("/usr/lib/live-view/krwebsocket.so", paths.plugin);
      const modules = ["mpm_prefork", "authz_core"].map((name) => `LoadModule ${name}_module ${paths.apacheModules}/mod_${name}.so\n`);
      const file = path.join(dir, "httpd.conf");
      writeFileSync(
        file,
        `ServerName localhost\nServerRoot "${dir}"\nListen 127.0.0.1:1\nErrorLog "${dir}/error.log"\n${modules.join("")}${block}`,
      );
      execFileSync(paths.apache, ["-t", "-f", file], { stdio: "pipe", env: { ...process.env, ...paths.sanitizerPreload() } });
    });
  }
});

describe("the bus document's configurations", () => {
  const parts = [];
  let client, apache;

  before(async () => {
    const bus = await BusServer.start(dir, blockWith("docs/bus.md", "authorization {").replaceAll("\u2026", "secret"));
    parts.push(bus);
    const configuration = path.join(dir, "network.xml");
    writeFileSync(configuration, blockWith("docs/bus.md", "<ksl>"));
    const environment = (user, mac = "02:00:00:00:00:01") => ({
      KRPBUS_SERVER: `nats://${user}:secret@127.0.0.1:${bus.port}`,
      KRPBUS_MAC: mac,
      KSL_CONFIG_FILE: configuration,
    });
    for (const mac of ["02:00:00:00:00:01", "02:00:00:00:00:02"]) {
      const logger = new Part("desk logger", paths.deskLogger, ["--source", "drive"], { env: environment("logger", mac) });
      parts.unshift(logger);
      await until(
        () => `the logger; it wrote ${logger.output}`,
        () => logger.output.includes("ready"),
      );
    }
    await until("the first one's news of the second", () => parts[1].output.includes("sendNetworkNotice() neighbours: 02:"));
    apache = await LiveViewApache.start({ env: environment("web") });
    apache.log.expect(/./);
    client = await Client.connect(apache.url);
  });
  after(async () => {
    client?.terminate();
    await apache?.stop();
    for (const part of parts) await part.stop();
  });

  test("let the web server do all that it has to with a user of its own", async () => {
    await completeInfo(client);
    client.send({ command: "get_signal_names" });
    let names;
    do names = await client.answerTo("get_signal_names");
    while (names.status !== "OK");
    client.send({ command: "generic_start_sig", signal_key: names.Streams[0].signal_key, interval: 100 });
    let value;
    do value = await client.answerTo("generic_sig_value");
    while (value.status !== "OK");
  });

  test("name the logger network", async () => {
    assert.equal((await completeInfo(client)).ksl_name, "Fleet 7");
  });
});

describe("the commands that start desk loggers", () => {
  let bus, bin;

  before(async () => {
    bus = await BusServer.start(dir, "");
    // The programs and files that the commands name; the frames of a bus come from a recording.
    bin = path.join(dir, "bin");
    mkdirSync(bin);
    const demo = path.join(paths.sourceDir, "packaging/demo");
    for (const name of ["car.dbc", "engine.dbc", "body.dbc"]) copyFileSync(path.join(demo, "drive.dbc"), path.join(dir, name));
    copyFileSync(path.join(demo, "drive.log"), path.join(dir, "drive.log"));
    for (const name of ["candump", "ssh"]) writeFileSync(path.join(bin, name), `#!/bin/sh\nexec cat "${dir}/drive.log"\n`, { mode: 0o755 });
    writeFileSync(path.join(bin, "desklogger"), `#!/bin/sh\nexec "${paths.deskLogger}" "$@"\n`, { mode: 0o755 });
    writeFileSync(path.join(dir, "slow.json"), blockWith("docs/desk.md", '"leave_after"').split("\n\n")[0]);
    writeFileSync(path.join(dir, "scenario.json"), /`(\{"requests": [^`]*\})`/.exec(documentOf("README.md"))[1]);
    writeFileSync(path.join(dir, "lap.csv"), blockWith("docs/desk.md", "time,Speed [km/h],Gear"));
    writeFileSync(path.join(dir, "loads.csv"), blockWith("docs/desk.md", "time,Speed [km/h],BUSID_CAN"));
  });
  after(() => bus.stop());

  const commands = ["README.md", "docs/desk.md"]
    .flatMap(blocksOf)
    .flatMap((block) => block.replaceAll("\\\n", " ").split("\n"))
    .filter((line) => /\bdesklogger\b/.test(line))
    // Needs sockets of CAN buses, which a test machine's kernel need not have.
    .filter((line) => !line.includes("can0,can1"));

  test("are there", () => assert.ok(commands.length >= 7, `${commands.length}`));

  for (const command of [...commands, "desklogger lap.csv", "desklogger loads.csv"]) {
    test(`start one: ${command}`, async () => {
      const text = command
        .replace(/KRPBUS_SERVER=\S+/, "")
        .replace("build/release/desk/", "")
        .replace(/ &$/, "")
        .trim();
      const env = { PATH: `${bin}:${process.env.PATH}`, KRPBUS_SERVER: `127.0.0.1:${bus.port}`, KRPBUS_MAC: "02:00:00:00:00:08" };
      const part = new Part("the command", "sh", ["-c", text], { env, cwd: dir });
      try {
        await until(
          () => `a logger; it wrote ${part.output}`,
          () => /^desklogger [\dA-F:]{17} ready$/m.test(part.output),
        );
      } finally {
        await part.killGroup();
      }
    });
  }
});

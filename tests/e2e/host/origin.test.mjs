import { after, before, test } from "node:test";
import assert from "node:assert/strict";

import { echoPlugin, HostApache, location } from "../../kit/js/host_apache.mjs";
import { Peer } from "../../kit/js/peer.mjs";

let server;

before(async () => {
  server = await HostApache.start({
    config:
      location("/default", echoPlugin, "echo_init") +
      location("/same", echoPlugin, "echo_init", "WebSocketOriginCheck same") +
      location(
        "/trusted",
        echoPlugin,
        "echo_init",
        `WebSocketOriginCheck Trusted
        WebSocketTrustedOrigin https://a.example http://b.example:81
        WebSocketTrustedOrigin http://[::1]:8080`,
      ) +
      location("/nobody", echoPlugin, "echo_init", "WebSocketOriginCheck Trusted") +
      location("/off", echoPlugin, "echo_init", "WebSocketOriginCheck Off") +
      `<VirtualHost *>
          ServerName localhost
          ServerAlias desk.example *.desk.example ::1
      </VirtualHost>`,
  });
  server.log.expect(/WS202: websocket handshake refused: pages of the origin ".*" may not connect/);
});
after(() => server.stop());

const allowed = async (path, headers) => (await Peer.open(server, path, { headers })).bye();

async function forbidden(path, headers, extra = "") {
  const peer = await Peer.ask(server, path, { headers, extra });
  assert.equal(peer.status, 403, `${path} ${JSON.stringify(headers)}`);
  assert.match(peer.headers.connection, /close/);
}

for (const path of ["/default", "/same"]) {
  test(`only pages of the server itself (${path})`, async () => {
    const Host = "Desk.example:8080";
    await allowed(path, { Origin: `http://127.0.0.1:${server.port}` });
    await allowed(path, { Host, Origin: "http://desk.example:8080" });
    await allowed(path, { Host, Origin: "HTTP://DESK.EXAMPLE:8080" });
    await allowed(path, { Host: "desk.example", Origin: "http://desk.example" });
    await allowed(path, { Host: "desk.example:80", Origin: "http://desk.example" });
    await allowed(path, { Host: "[::1]:8080", Origin: "http://[::1]:8080" });
    await allowed(path, { Host: "one.desk.example:8080", Origin: "http://one.desk.example:8080" });
    await allowed(path, { Host: "localhost", Origin: "http://localhost" });
    for (const Origin of [
      "http://desk.example",
      "http://desk.example:8081",
      "null",
      "",
      "desk.example",
      "https://desk.example:8080",
      "http://evil.example:8080",
      "http://desk.example:8080.evil.example",
      "http://desk.example:8080@evil.example",
      "http://desk.example:8080/",
      "http://evil.example/http://desk.example:8080",
      "http://desk.example:08080x",
    ]) {
      await forbidden(path, { Host, Origin });
    }
  });
}

test("a page whose own name leads here is not one of the server's", async () => {
  for (const name of [
    "evil.example",
    "evil.example:8080",
    `evil.example:${server.port}`,
    "127.0.0.2",
    "[::2]",
    "desk.example.evil.example",
  ]) {
    await forbidden("/same", { Host: name, Origin: `http://${name}` });
  }
  await server.log.comes(/WS203: the server does not go by the name "evil\.example"; ServerName and ServerAlias tell its names/);
  server.log.expect(/WS203: the server does not go by the name "[^"]*"; /);
});

test("two origins are none", () =>
  forbidden("/same", { Origin: `http://127.0.0.1:${server.port}` }, `Origin: http://127.0.0.1:${server.port}\r\n`));

test("only the pages that are trusted", async () => {
  for (const Origin of ["https://a.example", "https://a.example:443", "HTTPS://A.example", "http://b.example:81", "http://[::1]:8080"]) {
    await allowed("/trusted", { Origin });
  }
  for (const Origin of [
    "http://a.example",
    "https://a.example:444",
    "http://b.example",
    "https://sub.a.example",
    `http://127.0.0.1:${server.port}`,
    "null",
  ]) {
    await forbidden("/trusted", { Origin });
  }
  await forbidden("/nobody", { Origin: "https://a.example" });
});

test("all pages where the check is off", async () => {
  for (const Origin of ["http://evil.example", "null", "nonsense"]) await allowed("/off", { Origin });
});

test("who names no origin is no browser and is let through", async () => {
  for (const path of ["/default", "/same", "/trusted", "/nobody", "/off"]) await allowed(path, {});
});

// Minimal forwarder of the same shape as the relay's direct frames, for the
// benchmark only: the first text frame {"id": hex} names the socket; a binary
// [1][seq u32][to 16][payload] goes on as [1][from 16][payload] and the sender
// gets {"ack": seq, "here": true}. Listens on loopback; prints its port.
const { WebSocketServer } = require('ws');

const byId = new Map();
const server = new WebSocketServer({ host: '127.0.0.1', port: 0, path: '/hub', perMessageDeflate: false });

server.on('connection', (socket) => {
  let id = null;
  let idBytes = null;
  socket.on('message', (data, isBinary) => {
    if (!isBinary) {
      if (id === null) {
        try {
          id = JSON.parse(data.toString()).id;
          idBytes = Buffer.from(id, 'hex');
          byId.set(id, socket);
          socket.send(JSON.stringify({ ok: true }));
        } catch (e) {
          socket.close(4400, 'bad hello');
        }
      }
      return;
    }
    if (id === null || data.length < 22 || data[0] !== 1) return;
    const seq = data.readUInt32BE(1);
    const to = data.subarray(5, 21).toString('hex');
    const target = byId.get(to);
    if (target) {
      target.send(Buffer.concat([Buffer.from([1]), idBytes, data.subarray(21)]), { binary: true });
    }
    socket.send(JSON.stringify({ ack: seq, here: !!target }));
  });
  socket.on('close', () => {
    if (id !== null && byId.get(id) === socket) byId.delete(id);
  });
});

server.on('listening', () => {
  process.stdout.write(server.address().port + '\n');
});

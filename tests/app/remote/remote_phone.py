"""A phone written apart from the organ's code, with Python's standard library
only: pairs, checks the state it is sent, moves a drawbar and reads it back,
then checks that a wrong secret is refused. Prints "ok" and exits 0 when the
organ behaved; otherwise prints what went wrong and exits 1.

Usage: remote_phone.py PORT SECRET
"""
import json
import socket
import sys

STATE_TYPES = ["state_drawbars"] * 3 + ["state_percussion", "state_vibrato", "state_leslie",
                                        "state_volumes", "state_effects", "state_preset"]


class Phone:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.reader = self.sock.makefile("rb")

    def send(self, message):
        self.sock.sendall((json.dumps(message) + "\n").encode("utf-8"))

    def line(self):
        raw = self.reader.readline()
        if not raw:
            return None
        if not raw.endswith(b"\n") or raw.endswith(b"\r\n"):
            raise AssertionError("line not ended by a lone line feed: %r" % raw)
        return json.loads(raw.decode("utf-8"))

    def state(self):
        lines = [self.line() for _ in STATE_TYPES]
        types = [m["type"] for m in lines]
        if types != STATE_TYPES:
            raise AssertionError("state order %s" % types)
        for manual in range(3):
            if lines[manual]["manual"] != manual or len(lines[manual]["values"]) != 9:
                raise AssertionError("drawbars %s" % lines[manual])
        if lines[2]["values"][3:] != [0] * 6:
            raise AssertionError("pedal padding %s" % lines[2]["values"])
        return lines

    def close(self):
        self.reader.close()
        self.sock.close()


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def main():
    port, secret = int(sys.argv[1]), sys.argv[2]

    phone = Phone(port)
    phone.send({"type": "heartbeat"})
    expect(phone.line() == {"type": "heartbeat_ack"}, "heartbeat before pairing")
    phone.send({"type": "connect", "secret": secret, "clientPort": 7777})
    expect(phone.line() == {"type": "connected", "version": "1.0"}, "connected")
    state = phone.state()
    expect(state[3]["on"] is True and state[3]["decay"] == 1, "percussion %s" % state[3])
    expect(state[5] == {"type": "state_leslie", "enable": True, "speed": 0, "brake": False}, "leslie %s" % state[5])

    phone.send({"type": "drawbar", "manual": 0, "index": 4, "value": 2})
    phone.send({"type": "heartbeat"})
    expect(phone.line() == {"type": "heartbeat_ack"}, "heartbeat after pairing")
    phone.send({"type": "request_state"})
    expect(phone.state()[0]["values"][4] == 2, "drawbar moved")
    phone.close()

    refused = Phone(port)
    refused.send({"type": "connect", "secret": secret.lower()})
    expect(refused.line() == {"type": "error", "message": "Invalid secret"}, "refusal")
    expect(refused.line() is None, "closed after the refusal")
    refused.close()
    print("ok")


if __name__ == "__main__":
    try:
        main()
    except Exception as error:  # the test reports whatever went wrong
        print("phone: %r" % (error,))
        sys.exit(1)

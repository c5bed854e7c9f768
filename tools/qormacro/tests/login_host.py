#!/usr/bin/env python3
# The host side of a log-in over a pty: prompts, reads the macro's answers,
# keeps a pattern wait alive with a byte a second, then stays silent so the
# macro's time-out fires.  Writes PASS or the step that failed to argv[1].
import os
import select
import sys
import time

result_path = sys.argv[1]
seen = b""


def finish(text):
    with open(result_path, "w") as out:
        out.write(text)
    sys.exit(0)


def send(data):
    os.write(1, data)


def expect(token, limit=30.0):
    global seen
    end = time.monotonic() + limit
    while token not in seen:
        left = end - time.monotonic()
        if left <= 0:
            finish("no %r in %r" % (token, seen))
        ready, _, _ = select.select([0], [], [], left)
        if ready:
            chunk = os.read(0, 4096)
            if not chunk:
                finish("end before %r in %r" % (token, seen))
            seen += chunk
    seen = seen[seen.index(token) + len(token):]


send(b"Welcome\r\nlogin: ")
expect(b"guest\r")
send(b"Password: ")
expect(b"secret\r")
send(b"Last login\r\n$ ")
expect(b"echo hi\r")
send(b"hi\r\n")
expect(b"got hi\r")
for _ in range(5):          # 5 s of one byte a second against a 3-s time-out
    time.sleep(1)
    send(b".")
send(b"ready")
expect(b"ready seen\r")
expect(b"timed out\r")      # silence: the 1-s time-out fires
send(b"bye")
finish("PASS")

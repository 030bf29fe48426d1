#!/usr/bin/env python3
# A display that resets the first X connection and relays every later one to
# a real X server, as a bare X server with no other client does to the
# connection that comes as it starts afresh. A connection that closes before
# it sends anything (a check that the display answers) is let go.
#
#   x_reset_first.py NUMBER REAL-NUMBER   (listens as :NUMBER until killed;
#                                          says "listening" once it does)
import socket
import struct
import sys
import threading

number, real = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind("\0/tmp/.X11-unix/X" + number)
listener.listen(8)
print("listening", flush=True)
reset_done = False


def pump(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


while True:
    client, _ = listener.accept()
    first = client.recv(65536)
    if not first:
        client.close()
        continue
    if not reset_done:
        reset_done = True
        # A close with data unread and no linger: the client reads ECONNRESET.
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.close()
        continue
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.connect("\0/tmp/.X11-unix/X" + real)
    server.sendall(first)
    threading.Thread(target=pump, args=(client, server), daemon=True).start()
    threading.Thread(target=pump, args=(server, client), daemon=True).start()

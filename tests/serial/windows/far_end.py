#!/usr/bin/python3
"""The far end of the serial line for the port's tests under Wine.

A test built for Windows cannot make a pseudo-terminal, so this side of the line keeps it:
LINK is a symlink to the slave of the current pseudo-terminal, mapped as a COM port, and the
test drives the master over a TCP connection on the loopback, one command a line, one answer a
line (bytes as hex):

  renew                  a fresh pseudo-terminal behind LINK (the old one hung up)
  send HEX               bytes to the port
  receive N MS           what arrives within MS milliseconds, at most N bytes: HEX
  hangup                 closes the master: the cable pulled
  fill                   fills the line's output with bytes of another opener of the slave,
                         which nobody reads: the port's writes cannot be handed over
  settings               the line's termios as the next program finds them, as words:
                         speed=2400 ispeed=2400 csize=8 ixon=0 ... vmin=1 vtime=0
  console                leaves the settings a console would have (9600, two stop bits,
                         XON/XOFF, cooked) and answers them as settings does

Usage: far_end.py LINK PORT_FILE. The port it listens on goes into PORT_FILE once LINK exists.
"""
import fcntl
import os
import select
import signal
import socket
import sys
import termios
import time

link, port_file = sys.argv[1], sys.argv[2]
master = -1
filler = -1


def renew():
    global master
    hang_up()
    master, slave = os.openpty()
    path = os.ttyname(slave)
    # The line becomes this session's terminal: the Wine server opens the port without
    # O_NOCTTY and would otherwise take it for its own, and then answer each hang-up's SIGHUP
    # by listing all its objects (megabytes a time) on its standard error.
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    os.close(slave)
    temporary = link + ".new"
    os.symlink(path, temporary)
    os.replace(temporary, link)


def hang_up():
    global master, filler
    if master >= 0:
        os.close(master)
    master = -1
    if filler >= 0:
        os.close(filler)
    filler = -1


def fill():
    global filler
    filler = os.open(os.readlink(link), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    block = b"x" * 4096
    # The tty moves bytes on towards the master a little later, freeing room again, so the
    # output counts as full only once a whole round of filling finds no room at all.
    wrote = True
    while wrote:
        wrote = False
        try:
            while os.write(filler, block) > 0:
                wrote = True
        except BlockingIOError:
            pass
        time.sleep(0.02)


def receive(count, limit_ms):
    got = b""
    deadline = time.monotonic() + limit_ms / 1000
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([master], [], [], left)[0]:
            break
        try:
            chunk = os.read(master, count - len(got))
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return got.hex()


SPEEDS = {getattr(termios, "B" + str(baud)): str(baud)
          for baud in (0, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}
SIZES = {termios.CS5: "5", termios.CS6: "6", termios.CS7: "7", termios.CS8: "8"}
FLAGS = [(0, name) for name in ("ixon", "ixoff", "icrnl", "inlcr", "igncr", "istrip")] + \
        [(1, "opost")] + \
        [(2, name) for name in ("parenb", "cstopb", "crtscts", "clocal", "hupcl")] + \
        [(3, name) for name in ("icanon", "echo", "isig", "iexten")]


def settings():
    attributes = termios.tcgetattr(master)
    facts = [("speed", SPEEDS.get(attributes[5], "?")), ("ispeed", SPEEDS.get(attributes[4], "?")),
             ("csize", SIZES[attributes[2] & termios.CSIZE])]
    facts += [(name, "1" if attributes[field] & getattr(termios, name.upper()) else "0")
              for field, name in FLAGS]
    # The control characters read back as one-byte strings, or as numbers where a raw line
    # uses them as counts.
    facts += [(name, str(ord(value) if isinstance(value, bytes) else value))
              for name, value in (("vmin", attributes[6][termios.VMIN]), ("vtime", attributes[6][termios.VTIME]))]
    return " ".join(name + "=" + value for name, value in facts)


def console():
    attributes = termios.tcgetattr(master)
    attributes[0] = termios.ICRNL | termios.IXON | termios.IXOFF
    attributes[1] = termios.OPOST | termios.ONLCR
    attributes[2] = (attributes[2] | termios.CSTOPB | termios.HUPCL) & ~termios.CLOCAL
    attributes[3] = termios.ICANON | termios.ECHO | termios.ECHOE | termios.ISIG | termios.IEXTEN
    attributes[4] = attributes[5] = termios.B9600
    attributes[6][termios.VMIN] = 0
    attributes[6][termios.VTIME] = 5
    termios.tcsetattr(master, termios.TCSANOW, attributes)
    return settings()


def answer(line):
    words = line.split()
    if not words:
        return "error: empty command"
    command, arguments = words[0], words[1:]
    if command == "renew":
        renew()
        return "ok"
    if command == "hangup":
        hang_up()
        return "ok"
    if command == "fill":
        fill()
        return "ok"
    if command == "send":
        os.write(master, bytes.fromhex(arguments[0] if arguments else ""))
        return "ok"
    if command == "receive":
        return receive(int(arguments[0]), int(arguments[1]))
    if command == "settings":
        return settings()
    if command == "console":
        return console()
    return "error: unknown command " + command


def serve(connection):
    with connection, connection.makefile("rw", newline="\n") as stream:
        for line in stream:
            try:
                reply = answer(line)
            except (OSError, ValueError, IndexError) as error:
                reply = "error: " + str(error)
            stream.write(reply + "\n")
            stream.flush()


def main():
    # A session of its own, without a terminal, to give the line one; its hang-ups are ours.
    os.setsid()
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    renew()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    with open(port_file + ".new", "w") as out:
        out.write(str(listener.getsockname()[1]) + "\n")
    os.replace(port_file + ".new", port_file)
    while True:
        connection, _ = listener.accept()
        serve(connection)


main()

#!/bin/sh
# Runs COMMAND with an unlocked gnome-keyring on the session bus it is started in, which is
# the tests' own:  dbus-run-session -- sh tests/support/in_private_keyring.sh COMMAND [ARGS...]
set -e
printf %s keyring-test-pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The daemon started by --unlock joins the bus after that command has returned; a client that
# came first would have the bus start a second daemon over the same keyring file.
n=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q true; do
  n=$((n + 1))
  [ $n -lt 200 ] || { echo 'no secret service on the bus' >&2; exit 1; }
  sleep 0.05
done
exec "$@"

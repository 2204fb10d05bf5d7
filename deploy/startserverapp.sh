#!/bin/sh
# Starts the web application server detached, from the web working directory, with its pid in
# appserver.pid there. Runs from TQ-MA1's directory (Contents/MacOS). Exits 0 when the server is
# already running; 1 when it cannot be started.
here=$(cd "$(dirname "$0")" && pwd) || exit 1
webdir="$here/../Resources/web/app"
cd "$webdir" || exit 1
webdir=$(pwd)
pidfile="$webdir/appserver.pid"

# One start or stop at a time.
exec 9>"$webdir/appserver.lock" || exit 1
flock 9 || exit 1

running_pid() {
    [ -f "$pidfile" ] || return 1
    pid=$(head -n 1 "$pidfile" 2>/dev/null)
    case "$pid" in ''|*[!0-9]*) return 1 ;; esac
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$webdir/appserver" ] || return 1
    echo "$pid"
}

if running_pid >/dev/null; then
    exit 0
fi
rm -f "$pidfile"

setsid ./appserver </dev/null >>log/appserver.out 2>&1 9>&- &
pid=$!
echo "$pid" >"$pidfile.tmp" && mv "$pidfile.tmp" "$pidfile"

# A server that cannot start (no library, port taken) ends at once.
i=0
while [ $i -lt 10 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then
        rm -f "$pidfile"
        exit 1
    fi
    sleep 0.1
    i=$((i + 1))
done
exit 0

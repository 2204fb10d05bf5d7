#!/bin/sh
# Stops the web application server started by startserverapp.sh: SIGTERM, a wait for it to end
# (it answers the requests under way first), SIGKILL after 70 seconds; then removes the pid file.
# Runs from TQ-MA1's directory (Contents/MacOS). Exits 0, also when no server was running.
here=$(cd "$(dirname "$0")" && pwd) || exit 1
webdir="$here/../Resources/web/app"
cd "$webdir" || exit 0
webdir=$(pwd)
pidfile="$webdir/appserver.pid"
waitlimit=700   # tenths of a second

exec 9>"$webdir/appserver.lock" || exit 1
flock 9 || exit 1

[ -f "$pidfile" ] || exit 0
pid=$(head -n 1 "$pidfile" 2>/dev/null)
case "$pid" in ''|*[!0-9]*) rm -f "$pidfile"; exit 0 ;; esac
# A pid that no longer names our server (it ended, the number was reused) is left alone.
if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$webdir/appserver" ]; then
    rm -f "$pidfile"
    exit 0
fi

# Ended: gone, or a zombie that its parent has not reaped yet.
ended() {
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -c1)
    [ -z "$state" ] || [ "$state" = Z ] || [ "$state" = X ]
}

kill -TERM "$pid" 2>/dev/null
i=0
while ! ended; do
    if [ $i -ge $waitlimit ]; then
        kill -KILL "$pid" 2>/dev/null
        break
    fi
    sleep 0.1
    i=$((i + 1))
done
rm -f "$pidfile"
exit 0

# A PostgreSQL 15 cluster of the terminal: 127.0.0.1:8882, scram-sha-256, database tq5db owned by
# tq5user, the tables of db/schema.sql. Sourced by scripts/testdb (the tests' throwaway cluster)
# and scripts/demo (the terminal's own cluster). Run as root: the server runs as the user postgres.
#
# A cluster directory DIR holds data/ (the cluster), server.log, initdb.log, .supw (the superuser's
# password) and the server's socket. Passwords never travel on a command line.
#
# Every cluster is sized for a terminal at its most instruments (PGC_SIZING, kept in
# data/terminal.conf, rewritten at every start so an older cluster takes it too).
#
#   pgc_create DIR PASSWORD [SETTING...]   initdb, start, tq5user with PASSWORD, tq5db, schema;
#                                          SETTING lines (name = value) go into postgresql.conf,
#                                          after the sizing below, so they take precedence
#   pgc_start DIR                          starts an existing cluster
#   pgc_stop DIR [MODE]                    stops it (pg_ctl mode, default fast)
#   pgc_running DIR                        true while its server runs
#   pgc_set_password DIR PASSWORD          gives tq5user a new password (cluster running)
#   pgc_port_in_use                        true when something listens on 127.0.0.1:8882
#   pgc_new_password                       prints a new random password (20 letters and digits)
# On failure a function prints what went wrong and the log's tail to standard error, and returns 1.

PGC_PORT=8882
PGC_SCHEMA=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/db/schema.sql
PGC_BIN=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
PGC_NAME=${PGC_NAME:-pgcluster}

# One terminal serves at most 100 instruments (the instrument library lists no more) and each
# agent holds one session; the web server's 8 workers, TQ-MA1's start-up check and some
# administration come on top: 300 leaves room for all of them. An idle session is a server process
# of a few MB; with work_mem at 2MB even 300 busy ones and the shared buffers stay within about
# 2 GB. The server's semaphores are POSIX ones inside its shared memory (Linux), so the kernel's
# SysV semaphore limits do not bound max_connections.
PGC_SIZING=(
  "max_connections = 300"
  "shared_buffers = 256MB"
  "work_mem = 2MB"
  "maintenance_work_mem = 64MB"
)
PGC_SIZING_FILE=terminal.conf

pgc_fail() {
  echo "$PGC_NAME: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then
    echo "--- last lines of $2:" >&2
    tail -n 20 "$2" >&2
  fi
  return 1
}

pgc_need_bin() {
  [ -n "$PGC_BIN" ] || pgc_fail "PostgreSQL 15 is not installed (run scripts/setup)"
}

pgc_as_pg() { runuser -u postgres -- "$@"; }

pgc_port_in_use() { (exec 3<>/dev/tcp/127.0.0.1/$PGC_PORT) 2>/dev/null; }

pgc_new_password() { head -c 30 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 20; }

# psql as the superuser; statements on standard input.
pgc_psql_su() {
  local dir=$1; shift
  PGPASSWORD=$(cat "$dir/.supw") "$PGC_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p $PGC_PORT \
    -U postgres "$@"
}

pgc_running() {
  [ -d "$1/data" ] && pgc_as_pg "$PGC_BIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1
}

pgc_create() {
  local dir=$1 password=$2; shift 2
  pgc_need_bin || return 1
  if pgc_port_in_use; then
    pgc_fail "port $PGC_PORT on 127.0.0.1 is already in use (another PostgreSQL server or a running terminal?)"
    return 1
  fi
  if [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
    pgc_fail "$dir already exists and is not empty"; return 1
  fi
  mkdir -p "$dir" && chown postgres:postgres "$dir" && chmod 700 "$dir" || { pgc_fail "cannot create $dir"; return 1; }
  pgc_as_pg test -w "$dir" \
    || { pgc_fail "the user postgres cannot reach $dir (every folder above it must be searchable by others)"; return 1; }
  pgc_new_password > "$dir/.supw" && chown postgres "$dir/.supw" && chmod 600 "$dir/.supw"
  pgc_as_pg "$PGC_BIN/initdb" -D "$dir/data" -U postgres --pwfile="$dir/.supw" -A scram-sha-256 -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { pgc_fail "initdb failed" "$dir/initdb.log"; return 1; }
  {
    echo "port = $PGC_PORT"
    echo "listen_addresses = '127.0.0.1'"
    echo "unix_socket_directories = '$dir'"
    echo "include_if_exists = '$PGC_SIZING_FILE'"
    printf '%s\n' "$@"
  } >> "$dir/data/postgresql.conf"
  pgc_start "$dir" || return 1
  pgc_psql_su "$dir" -d postgres <<EOF || { pgc_fail "creating tq5user and tq5db failed"; return 1; }
CREATE ROLE tq5user LOGIN PASSWORD '$password';
CREATE DATABASE tq5db OWNER tq5user ENCODING 'UTF8' TEMPLATE template0;
EOF
  PGPASSWORD=$password "$PGC_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p $PGC_PORT -U tq5user -d tq5db \
    -f "$PGC_SCHEMA" >/dev/null || { pgc_fail "loading $PGC_SCHEMA failed"; return 1; }
}

# Writes the sizing into data/terminal.conf; a cluster made before it gains the include line at its end.
pgc_size() {
  local conf=$1/data/postgresql.conf
  printf '%s\n' "# Written at every start by scripts/pgcluster.sh." "${PGC_SIZING[@]}" > "$1/data/$PGC_SIZING_FILE" \
    && chown postgres:postgres "$1/data/$PGC_SIZING_FILE" && chmod 600 "$1/data/$PGC_SIZING_FILE" \
    || { pgc_fail "cannot write $1/data/$PGC_SIZING_FILE"; return 1; }
  grep -qxF "include_if_exists = '$PGC_SIZING_FILE'" "$conf" \
    || echo "include_if_exists = '$PGC_SIZING_FILE'" >> "$conf" \
    || { pgc_fail "cannot write $conf"; return 1; }
}

pgc_start() {
  local dir=$1
  pgc_need_bin || return 1
  if pgc_port_in_use; then
    pgc_fail "port $PGC_PORT on 127.0.0.1 is already in use (another PostgreSQL server or a running terminal?)"
    return 1
  fi
  pgc_size "$dir" || return 1
  pgc_as_pg "$PGC_BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null 2>&1 \
    || { pgc_fail "the database server in $dir/data did not start" "$dir/server.log"; return 1; }
}

pgc_stop() {
  local dir=$1 mode=${2:-fast}
  [ -d "$dir/data" ] || return 0
  pgc_running "$dir" || return 0
  pgc_as_pg "$PGC_BIN/pg_ctl" -D "$dir/data" -m "$mode" -w -t 60 stop >/dev/null 2>&1 \
    || { pgc_fail "the database server in $dir/data did not stop" "$dir/server.log"; return 1; }
}

pgc_set_password() {
  local dir=$1 password=$2
  pgc_psql_su "$dir" -d postgres <<EOF || { pgc_fail "setting the password of tq5user failed"; return 1; }
ALTER ROLE tq5user PASSWORD '$password';
EOF
}

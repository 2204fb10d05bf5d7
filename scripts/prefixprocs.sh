# The processes of an installation, for the scripts that start and end a terminal (scripts/demo,
# scripts/drill-instruments). Sourced; $prefix names the installation.
#
#   prefix_processes          prints the ids of the processes whose executable lies inside $prefix
#   wait_gone SECONDS PID...  waits until none of the processes runs any more; false after the bound

prefix_processes() {
  local p exe
  for p in /proc/[0-9]*; do
    exe=$(readlink "$p/exe" 2>/dev/null) || continue
    case "$exe" in "$prefix"/*) echo "${p#/proc/}" ;; esac
  done
}

wait_gone() {
  local bound=$1; shift
  local deadline=$((SECONDS + bound)) pid alive
  while :; do
    alive=0
    for pid in "$@"; do [ -d "/proc/$pid" ] && alive=1; done
    [ $alive = 0 ] && return 0
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.2
  done
}

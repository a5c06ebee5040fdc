#!/bin/sh
# tests/support/pg_cluster.sh start|stop STATE
#
# The throwaway PostgreSQL cluster of the tests (CTest fixture "postgres",
# started once per run before the first test that needs it and stopped
# after the last).  "start" runs initdb and pg_ctl (from the newest
# /usr/lib/postgresql/<version>/bin) into a new temporary directory,
# listening on a Unix socket in that directory only (port 5432, no TCP),
# with the superuser "postgres", trust authentication and the C locale; as
# root the cluster runs as the postgres user.  It writes the socket
# directory into STATE.  When PostgreSQL or psqlODBC's "PostgreSQL ANSI"
# driver is not installed it says so, leaves STATE empty and succeeds, so
# that the tests reading STATE skip.  "stop" stops the cluster STATE names
# and removes its directory and STATE.  The package's own default cluster
# is not touched.
#
# Clients connect with
#   DRIVER=PostgreSQL ANSI;Servername=<STATE's directory>;Port=5432;Database=postgres;UID=postgres
set -eu
[ $# -eq 2 ] || { echo "usage: $0 start|stop STATE" >&2; exit 2; }
state=$2

if [ "$(id -u)" -eq 0 ]; then
  as_server() { runuser -u postgres -- "$@"; }
  # The postgres user must reach the directory: root's TMPDIR may be private.
  tmp=/tmp
else
  as_server() { "$@"; }
  tmp=${TMPDIR:-/tmp}
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)

case $1 in
start)
  # A cluster an interrupted run left behind goes first.
  [ ! -s "$state" ] || sh "$0" stop "$state" || true
  rm -f "$state"
  if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ] || [ ! -x "$bindir/pg_ctl" ] ||
     ! odbcinst -q -d -n "PostgreSQL ANSI" >/dev/null 2>&1; then
    echo "pg_cluster: PostgreSQL or psqlODBC is not installed: the tests that need them are skipped"
    : >"$state"
    exit 0
  fi
  dir=$(mktemp -d "$tmp/ost-pg.XXXXXX")
  [ "$(id -u)" -ne 0 ] || chown postgres:postgres "$dir"
  if ! as_server "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C --no-sync \
       >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  if ! as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
       -o "-c listen_addresses= -k $dir -p 5432 -c fsync=off" start >/dev/null; then
    cat "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  echo "$dir" >"$state"
  echo "pg_cluster: started in $dir"
  ;;
stop)
  dir=$(cat "$state" 2>/dev/null || true)
  rm -f "$state"
  [ -n "$dir" ] || exit 0
  # STATE is only a file in the build tree: remove nothing but a cluster
  # directory this script made.
  case ${dir##*/} in
  ost-pg.*) [ -d "$dir/data" ] || { echo "pg_cluster: $dir is no cluster directory" >&2; exit 1; } ;;
  *) echo "pg_cluster: $dir is not a cluster of this script" >&2; exit 1 ;;
  esac
  as_server "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  rm -rf "$dir"
  echo "pg_cluster: stopped and removed $dir"
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac

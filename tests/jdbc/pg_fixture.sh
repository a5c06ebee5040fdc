#!/bin/sh
# A throwaway PostgreSQL cluster for the JDBC tests: Unix socket only, in a
# fresh temporary directory, trust authentication for the local user
# "postgres".  Run as root, the cluster belongs to the postgres user.
#   pg_fixture.sh start <url file>  -- starts it, writes the jdbc:odbc: URL
#   pg_fixture.sh stop <url file>   -- stops it and removes everything
set -eu
cmd=$1
url_file=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  dir=$(mktemp -d /tmp/jdbc_pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  as_owner "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log"; exit 1; }
  as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -o "-k $dir -c listen_addresses=''" start >/dev/null ||
    { cat "$dir/server.log"; exit 1; }
  echo "jdbc:odbc:DRIVER=PostgreSQL ANSI;Servername=$dir;Port=5432;Database=postgres;UID=postgres" >"$url_file"
  echo "cluster in $dir"
  ;;
stop)
  [ -f "$url_file" ] || exit 0
  dir=$(sed -n 's/.*Servername=\([^;]*\);.*/\1/p' "$url_file")
  rm -f "$url_file"
  case "$dir" in /tmp/jdbc_pg.*) ;; *) echo "not a cluster of this fixture: $dir"; exit 1 ;; esac
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pg_fixture.sh start|stop <url file>" >&2
  exit 2
  ;;
esac

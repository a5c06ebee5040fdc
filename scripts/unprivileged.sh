#!/bin/sh
# scripts/unprivileged.sh [USER]: builds and runs the whole suite as an
# ordinary user, as a distribution's build does. Run as root, it installs
# the Debian packages, creates the user (default "ostbuild") when missing,
# copies the tree into a scratch directory the user owns and runs
# scripts/test.sh there as that user. Run as any other user, it runs
# scripts/test.sh on a scratch copy as that user.
set -e
cd "$(dirname "$0")/.."
user=${1:-ostbuild}
sh scripts/deps.sh

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ostravelle-user.XXXXXX")
# The sources only: no build directory of another user comes along.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$scratch"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$scratch"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "== the suite as $(id -un) in $scratch"
  (cd "$scratch" && sh scripts/test.sh)
  rm -rf "$scratch"
  exit 0
fi

if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
fi
chown -R "$user:" "$scratch"
echo "== the suite as $user in $scratch"
status=0
runuser -u "$user" -- env HOME="$scratch" TMPDIR="$scratch" sh -c "cd '$scratch' && sh scripts/test.sh" || status=$?
rm -rf "$scratch"
exit $status

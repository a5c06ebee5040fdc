#!/bin/sh
# scripts/example.sh: builds the project (installing missing Debian packages),
# then runs setupjre -f on the bundled example install cache against a scratch
# server root, and shows its messages, its exit status and the files it wrote.
#
# Each step below is a function; later examples add their own step after
# run_setupjre and list it in main at the bottom.
set -e
cd "$(dirname "$0")/.."
top=$(pwd)

scratch=$(mktemp -d /tmp/ostravelle-example.XXXXXX)
sh scripts/build.sh >"$scratch/build.log" 2>&1 || { cat "$scratch/build.log"; exit 1; }
bin="$top/build/release"

root="$scratch/server-root"
cache="$scratch/install.inf"

section() { printf '\n==== %s\n' "$*"; }

# Shows every file below a directory with its content.
show_files() {
    find "$1" -type f | sort | while read -r f; do
        printf -- '--- %s\n' "${f#$scratch/}"
        cat "$f"
        case "$(tail -c 1 "$f" | od -An -c | tr -d ' ')" in
        '\n' | '') ;;
        *) printf '\n(no line end at the end of the file)\n' ;;
        esac
    done
}

# The tree the product's installer leaves before setupjre runs, with
# stand-ins for the product's own programs: its perl interpreter and the
# index-list script, which here only records how it was started.
make_server_root() {
    mkdir -p "$root/setup" "$root/https-admserv" "$root/bin/https/perl" "$root/bin/https/bin"
    # The interpreter notes each argument vector, one bracketed argument
    # each, before it runs the real perl: arguments arrive whole, never split
    # by a shell.
    cat >"$root/bin/https/perl/perl" <<STANDIN
#!/bin/sh
sep=
for a in "\$@"; do printf '%s[%s]' "\$sep" "\$a"; sep=' '; done >>'$scratch/perl-runs'
echo >>'$scratch/perl-runs'
exec perl "\$@"
STANDIN
    chmod 755 "$root/bin/https/perl/perl"
    # The administration server step has registered the server core already.
    printf '1:0:0:0:0:0:0:0:' >"$root/setup/installed.pkg"
    cat >"$root/bin/https/bin/createIndex" <<STANDIN
# Stand-in for the product's index-list script.
open(my \$log, '>>', '$scratch/index-runs') or die;
print \$log "createIndex @ARGV\n";
STANDIN
}

write_cache() {
    sed "s|^ServerRoot=.*|ServerRoot= $root|" examples/setupjre/install.inf >"$cache"
    section "install cache $cache"
    cat "$cache"
}

run_setupjre() {
    section "setupjre -f $cache"
    status=0
    "$bin/setupjre" -f "$cache" 2>"$scratch/setupjre.stderr" || status=$?
    echo "standard error:"
    cat "$scratch/setupjre.stderr"
    echo "exit status: $status"
    section "files below the server root after setupjre"
    show_files "$root/setup"
    show_files "$root/https-admserv"
    if [ -f "$scratch/perl-runs" ]; then
        section "interpreter runs (argument vectors)"
        cat "$scratch/perl-runs"
    fi
    if [ -f "$scratch/index-runs" ]; then
        section "index-list script runs"
        cat "$scratch/index-runs"
    fi
}

# Creates a web server instance in the same server root through the
# exported install API (examples/create_instance), after copying in sample
# product files: the script generator, its templates, rotate, mime.types
# and a sample page.
run_create_instance() {
    mkdir -p "$root/bin/https/install/misc"
    cp examples/create_instance/misc/* "$root/bin/https/install/misc/"
    section "create_instance $root www.example.com"
    status=0
    "$bin/examples/create_instance/create_instance" "$root" www.example.com || status=$?
    echo "exit status: $status"
    section "the new instance"
    (cd "$root" && find https-www httpacl docs | sort)
    show_files "$root/https-www/config"
    show_files "$root/httpacl"
    for f in start conf_bk/backups.conf; do
        printf -- '--- %s\n' "server-root/https-www/$f"
        cat "$root/https-www/$f"
    done
}

main() {
    make_server_root
    write_cache
    run_setupjre
    run_create_instance
    section "scratch directory (left for inspection): $scratch"
}

main

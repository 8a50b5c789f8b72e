#!/bin/sh
# Installs a downloaded update and starts the application again.
# Arguments: the executable, the folder of the downloaded archives, the
# process id of the application, which is quitting, then for every archive
# the application verified its file name and its SHA-1 (name hash name
# hash ...), then "--" and the command line the application was started
# with (its options after the program name), which it is started with again.
# Only those archives are installed, each copied into an emptied staging
# folder and checked against its hash there, so what is extracted is what
# was checked; anything else in the archive folder is ignored. Every archive
# is extracted into the staging folder first; the installation is changed
# only when all of them were checked and extracted. The application is
# started again in every case, once the old process has ended.

# An update name: a letter or digit first, so none is empty, "." or "..",
# has an empty stem (".7z") or reads as an option ("-x.7z"); then letters,
# digits, dots, dashes and underscores only. The application checks the same
# pattern. The letters are spelt out: a range would follow the locale.
is_update_name() {
    alnum=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789
    case $1 in
    [$alnum]*) ;;
    *) return 1 ;;
    esac
    case $1 in
    *[!$alnum._-]*) return 1 ;;
    esac
    return 0
}

exe=$1
archives=$2
pid=$3
shift 3
exe_dir=$(dirname -- "$exe")
staging=$(dirname -- "$archives")/staging

# Wait until the application has ended. Its quit ends within about 20 s
# (its received batches and its last exchange with the server share that
# time) and one request to the server then on the wire (30 s at most), so
# after 180 x 500 ms (VX4_UPDATE_WAIT_STEPS steps when set) one
# line says it is late, and the wait goes on for as long as it runs: the
# script cannot tell a quit that hangs from one still storing rows, and
# never ends one. Giving up instead would leave the site without a display
# once it did end.
wait_steps=${VX4_UPDATE_WAIT_STEPS:-180}
case $wait_steps in
'' | *[!0-9]*) wait_steps=180 ;;
esac
# The fields after the process's name: the state (3rd) on to the start time
# (22nd). The name in parentheses may hold blanks, parentheses and line
# breaks (a process may rename itself): read as one line, cut at the last ") ".
stat_fields() {
    tr '\n' ' ' 2>/dev/null <"/proc/$1/stat" | sed 's/.*) //'
}
# The application's identity, read now: the start time of the process with
# its pid (in clock ticks since boot, which no later process shares with it).
# Once it has ended another process may take the pid; that one is not
# waited for. Empty where /proc cannot tell (then kill -0 alone decides).
start_time() {
    stat_fields "$1" | cut -d ' ' -f 20
}
identity=$(start_time "$pid")
# A process that has ended but whose parent has not reaped it yet still
# answers kill -0: it counts as ended.
running() {
    kill -0 "$1" 2>/dev/null || return 1
    [ -r "/proc/$1/stat" ] || return 0
    state=$(stat_fields "$1" | cut -d ' ' -f 1)
    [ "$state" != Z ] || return 1
    [ -z "$identity" ] || [ "$(start_time "$1")" = "$identity" ]
}
attempt=0
while running "$pid"; do
    if [ "$attempt" -eq "$wait_steps" ]; then
        echo "the application (process $pid) is still running: installing once it has ended" >&2
    fi
    sleep 0.5
    attempt=$((attempt + 1))
done

# Only the 7-Zip program beside the executable or the system's own; never
# one found through PATH.
if [ -x "$exe_dir/7za" ]; then
    seven="$exe_dir/7za"
elif [ -x /usr/bin/7za ]; then
    seven=/usr/bin/7za
else
    seven=
fi

ok=1
rm -rf -- "$staging"
mkdir -p -- "$staging/archives" "$staging/files" || ok=0
if [ -z "$seven" ]; then
    echo "7za not found" >&2
    ok=0
fi
# No update name is "--" (it starts with a letter or digit).
given=0
for argument in "$@"; do
    [ "$argument" = "--" ] && break
    given=$((given + 1))
done
if [ "$given" -eq 0 ] || [ $((given % 2)) -ne 0 ]; then
    echo "no verified archives given" >&2
    ok=0
fi

# The checked copies, by update name.
installed=
while [ "$ok" = 1 ] && [ "$#" -ge 2 ] && [ "$1" != "--" ]; do
    name=$1
    hash=$2
    shift 2
    if ! is_update_name "$name"; then
        echo "not an archive name: $name" >&2
        ok=0
        break
    fi
    case $name in
    *.7z) ;;
    *) continue ;;
    esac
    copy=$staging/archives/$name
    if ! cp -- "$archives/$name" "$copy"; then
        ok=0
        break
    fi
    actual=$(sha1sum -- "$copy" | cut -d ' ' -f 1)
    if [ -z "$actual" ] || [ "$actual" != "$hash" ]; then
        echo "checksum mismatch: $name" >&2
        ok=0
        break
    fi
    installed="$installed $name"
done
if [ -z "$installed" ]; then
    ok=0
fi
# What is left is the application's command line.
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
    shift
done
[ "$#" -gt 0 ] && shift

if [ "$ok" = 1 ]; then
    for name in $installed; do
        echo "Updating ${name%.7z}"
        if ! "$seven" x "$staging/archives/$name" "-o$staging/files" -y >/dev/null; then
            ok=0
            break
        fi
    done
fi

# The new entries are first moved in beside the old ones (a copy when the
# staging folder lies on another disk: where a full disk fails, with nothing
# of the installation changed yet), then the old
# entries are moved aside and the new ones into place by renames within the
# installation's folder. A step that fails puts back what it moved, so what
# is started is whole: the old version or the new.
incoming=$exe_dir/.update-incoming
outgoing=$exe_dir/.update-outgoing
placed=$exe_dir/.update-placed # names of the new entries put in place, one a line
# What a swap set aside once it is over (done or put back), to be deleted:
# it leaves .update-outgoing by one rename, so a run ended while deleting it
# never takes it for a swap cut short.
trash=$exe_dir/.update-trash
# Takes out the new entries put in place and puts the old ones back; fails
# when something is left to put back, which then stays where it is for the
# next run. It can be cut anywhere and run again: the list of new entries
# goes once they are deleted, before any old entry comes back under the
# same name, so a second put-back never deletes what the first restored.
put_back() {
    if [ -f "$placed" ]; then
        deleted=1
        while IFS= read -r base; do
            if [ -n "$base" ]; then
                rm -rf -- "${exe_dir:?}/$base" || deleted=0
            fi
        done <"$placed" || deleted=0
        [ "$deleted" = 1 ] && rm -f -- "$placed" || return 1
    fi
    restored=1
    for entry in "$outgoing"/* "$outgoing"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        base=$(basename -- "$entry")
        if ! rm -rf -- "${exe_dir:?}/$base" || ! mv -- "$entry" "$exe_dir/$base"; then
            echo "could not put back $base" >&2
            restored=0
        fi
    done
    [ "$restored" = 1 ]
}
# A run that was ended while it swapped left them so. What cannot be put
# back stays aside for the next run, and nothing is installed over it.
if [ -d "$outgoing" ] && ! put_back; then
    ok=0
    rm -rf -- "$incoming" "$trash"
else
    rm -rf -- "$incoming" "$outgoing" "$placed" "$trash"
fi
if [ "$ok" = 1 ]; then
    # Only regular built-ins and utilities here: a redirection that fails
    # on a special built-in such as ":" ends the whole script (in dash),
    # and the application would not be started again.
    if ! mkdir -- "$outgoing" || ! true >"$placed" || ! mv -- "$staging/files" "$incoming"; then
        echo "the new files do not fit in $exe_dir" >&2
        ok=0
    fi
fi
# Moves an entry of the installation aside, once.
set_aside() {
    [ -e "$exe_dir/$1" ] || [ -L "$exe_dir/$1" ] || return 0
    [ -e "$outgoing/$1" ] || [ -L "$outgoing/$1" ] || mv -- "$exe_dir/$1" "$outgoing/$1"
}
if [ "$ok" = 1 ]; then
    # An archive replaces the folder named after it as a whole.
    for name in $installed; do
        set_aside "${name%.7z}" || { ok=0; break; }
    done
fi
if [ "$ok" = 1 ]; then
    for entry in "$incoming"/* "$incoming"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        base=$(basename -- "$entry")
        # Listed before it moves: one half moved in is taken out as well.
        if ! set_aside "$base" || ! printf '%s\n' "$base" >>"$placed" \
            || ! mv -- "$entry" "$exe_dir/$base"; then
            ok=0
            break
        fi
    done
fi
# The swap's closing rename: once it is done the new version is the one in
# place. Otherwise what was moved is put back; an old entry that cannot be
# stays in .update-outgoing (with the list of new entries still to take out)
# for the next run to put back.
if [ "$ok" = 1 ] && mv -- "$outgoing" "$trash"; then
    rm -f -- "$placed"
else
    ok=0
    put_back && mv -- "$outgoing" "$trash" 2>/dev/null
fi
rm -rf -- "$incoming" "$trash"

if [ "$ok" != 1 ]; then
    echo "Произошла ошибка при обновлении" >&2
fi
rm -rf -- "$staging"

cd -- "$exe_dir" && nohup "$exe" "$@" >/dev/null 2>&1 &
exit 0

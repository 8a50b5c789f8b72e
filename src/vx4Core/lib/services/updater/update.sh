#!/bin/sh
# Installs a downloaded update and starts the application again.
# Arguments: the executable, the folder of the downloaded *.7z archives, and
# the process id of the application, which is quitting.
# Every archive is extracted into a staging folder first; the installation is
# changed only when all of them were extracted. The application is started
# again in every case.

exe=$1
archives=$2
pid=$3
exe_dir=$(dirname -- "$exe")
staging=$(dirname -- "$archives")/staging

# Wait (at most 20 x 500 ms) until the application has ended.
attempt=0
while [ "$attempt" -lt 20 ] && kill -0 "$pid" 2>/dev/null; do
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
mkdir -p -- "$staging" || ok=0
if [ -z "$seven" ]; then
    echo "7za not found" >&2
    ok=0
fi

if [ "$ok" = 1 ]; then
    for archive in "$archives"/*.7z; do
        [ -f "$archive" ] || continue
        folder=$(basename -- "$archive" .7z)
        echo "Updating $folder"
        if ! "$seven" x "$archive" "-o$staging" -y >/dev/null; then
            ok=0
            break
        fi
    done
fi

if [ "$ok" = 1 ]; then
    # An archive replaces the folder named after it as a whole.
    for archive in "$archives"/*.7z; do
        [ -f "$archive" ] || continue
        rm -rf -- "$exe_dir/$(basename -- "$archive" .7z)"
    done
    for entry in "$staging"/* "$staging"/.[!.]*; do
        [ -e "$entry" ] || continue
        target=$exe_dir/$(basename -- "$entry")
        if ! rm -rf -- "$target" || ! mv -- "$entry" "$target"; then
            ok=0
            break
        fi
    done
fi

if [ "$ok" != 1 ]; then
    echo "Произошла ошибка при обновлении" >&2
fi
rm -rf -- "$staging"

cd -- "$exe_dir" && nohup "$exe" >/dev/null 2>&1 &
exit 0

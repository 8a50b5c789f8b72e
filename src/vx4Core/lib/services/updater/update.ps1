# Installs a downloaded update and starts the application again (Windows).
# The application runs this text itself (powershell -EncodedCommand "& {...}"),
# never a file from the update folder.
# -Archives lists the archives the application verified, "name:sha1" joined
# with ",". Only those are installed: each is copied into a staging folder
# inside the installation (where only administrators may write) and checked
# against its hash there, so what is extracted is what was checked; anything
# else in the archive folder is ignored. Every archive is extracted into the
# staging folder first; the installation is changed only when all of them
# were checked and extracted. The application is started again in every
# case, once the old process has released the executable.
param(
    [string]$ExePath,
    [string]$ArchivePath,
    [string]$Archives
)

# An update name: a letter or digit first, so none is empty, "." or "..",
# has an empty stem (".7z") or reads as an option ("-x.7z"); then letters,
# digits, dots, dashes and underscores only. The application checks the same
# pattern. Matched case-sensitively (-cmatch), so no other letter folds into
# the ASCII ones.
$UpdateNamePattern = '\A[A-Za-z0-9][A-Za-z0-9._-]*\z'

$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent())
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
    # The elevated copy runs this very text, handed over on its command line
    # as the application handed it to this step: never a file, which the
    # user could change in between.
    $self = $MyInvocation.MyCommand.ScriptBlock.ToString()
    # PowerShell ends a single-quoted string at any of these quote marks;
    # doubled, each stands for itself.
    $quoted = { param($text) "'" + ($text -replace '[\u0027\u2018\u2019\u201A\u201B]', '$0$0') + "'" }
    $command = "& {`n$self`n} -ExePath $(& $quoted $ExePath) -ArchivePath $(& $quoted $ArchivePath) -Archives $(& $quoted $Archives)"
    $encoded = [Convert]::ToBase64String([Text.Encoding]::Unicode.GetBytes($command))
    $shell = Join-Path $env:SystemRoot "System32\WindowsPowerShell\v1.0\powershell.exe"
    Start-Process -FilePath $shell -Verb RunAs -WindowStyle Hidden -ArgumentList @(
        "-NoProfile", "-ExecutionPolicy", "Bypass", "-EncodedCommand", $encoded)
    exit
}

$ErrorActionPreference = "Stop"
$exeDir = Split-Path -Parent $ExePath
$sevenZip = Join-Path $exeDir "7za.exe"
$staging = Join-Path $exeDir ".update-staging"

# Wait until the application has ended: the processes started from this
# executable (its identity), no other that holds the file. Its quit ends
# within about 20 s plus one request to the server, so after 180 x 500 ms
# one warning says it is late, and the wait goes on for as long as it runs:
# this step cannot tell a quit that hangs from one still storing rows, and
# never ends one. Giving up instead would leave the site without a display
# once it did end.
$exeFull = [System.IO.Path]::GetFullPath($ExePath)
function Test-ApplicationRunning {
    foreach ($process in Get-Process -ErrorAction SilentlyContinue) {
        try {
            if ($process.Path -and [System.IO.Path]::GetFullPath($process.Path) -ieq $exeFull) { return $true }
        } catch { }
    }
    return $false
}
$attempts = 0
while (Test-ApplicationRunning) {
    if ($attempts -eq 180) {
        Write-Warning "The application is still running: installing once it has ended"
    }
    Start-Sleep -Milliseconds 500
    $attempts++
}
# Ended, it may still hold the file for a moment; something else that holds
# it (or its absence) ends the wait with a message, and the installation
# below puts the old entry back if it cannot replace it.
if (-not (Test-Path -LiteralPath $ExePath -PathType Leaf)) {
    Write-Warning "The executable is missing: $ExePath"
} else {
    $released = $false
    for ($try = 0; $try -lt 20 -and -not $released; $try++) {
        try {
            $stream = [System.IO.File]::Open($ExePath, 'Open', 'ReadWrite', 'None')
            $stream.Close()
            $released = $true
        } catch {
            Start-Sleep -Milliseconds 500
        }
    }
    if (-not $released) {
        Write-Warning "The executable cannot be opened for writing: $ExePath"
    }
}

try {
    # The old entries are moved aside and the new ones into place, all
    # within the installation's disk; a step that fails puts back what it
    # moved, so what is started is whole: the old version or the new. A
    # put-back throws while anything is left aside, which then stays for the
    # next run.
    $outgoing = Join-Path $exeDir ".update-outgoing"
    # What a swap set aside once it is over, to be deleted: it leaves
    # .update-outgoing by one rename, so a run ended while deleting it never
    # takes it for a swap cut short.
    $trash = Join-Path $exeDir ".update-trash"
    if (Test-Path -LiteralPath $trash) { Remove-Item -LiteralPath $trash -Recurse -Force -ErrorAction SilentlyContinue }
    $placed = New-Object System.Collections.Generic.List[string]
    $putBack = {
        foreach ($name in $placed) {
            $target = Join-Path $exeDir $name
            if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Recurse -Force -ErrorAction SilentlyContinue }
        }
        foreach ($old in Get-ChildItem -LiteralPath $outgoing -Force) {
            $target = Join-Path $exeDir $old.Name
            if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Recurse -Force -ErrorAction SilentlyContinue }
            Move-Item -LiteralPath $old.FullName -Destination $target -ErrorAction Continue
        }
        if (Get-ChildItem -LiteralPath $outgoing -Force) { throw "not everything could be put back" }
    }
    # A run that was ended while it swapped left the old entries aside: they
    # go back first, whatever this run's archives turn out to be. What cannot
    # be put back stays aside for the next run, and nothing is installed.
    if (Test-Path -LiteralPath $outgoing) {
        & $putBack
        Remove-Item -LiteralPath $outgoing -Recurse -Force
    }
    if (Test-Path -LiteralPath $staging) { Remove-Item -LiteralPath $staging -Recurse -Force }
    $copies = Join-Path $staging "archives"
    $files = Join-Path $staging "files"
    New-Item -ItemType Directory -Path $copies | Out-Null
    New-Item -ItemType Directory -Path $files | Out-Null

    $checked = @()
    foreach ($entry in ($Archives -split ",")) {
        $name, $hash = $entry -split ":", 2
        if ($name -cnotmatch $UpdateNamePattern -or $hash -cnotmatch '\A[0-9a-f]{40}\z') {
            throw "not a verified archive: $entry"
        }
        if (-not $name.EndsWith(".7z")) { continue }
        $copy = Join-Path $copies $name
        Copy-Item -LiteralPath (Join-Path $ArchivePath $name) -Destination $copy
        if ((Get-FileHash -LiteralPath $copy -Algorithm SHA1).Hash.ToLowerInvariant() -ne $hash) {
            throw "checksum mismatch: $name"
        }
        $checked += $copy
    }
    if ($checked.Count -eq 0) { throw "no verified archive" }

    foreach ($copy in $checked) {
        $folderName = [System.IO.Path]::GetFileNameWithoutExtension($copy)
        Write-Output "Updating $folderName"
        & $sevenZip x $copy "-o$files" -y | Out-Null
        if ($LASTEXITCODE -ne 0) { throw "7za exit code $LASTEXITCODE" }
    }
    New-Item -ItemType Directory -Path $outgoing | Out-Null
    $setAside = {
        param($name)
        $current = Join-Path $exeDir $name
        $aside = Join-Path $outgoing $name
        if ((Test-Path -LiteralPath $current) -and -not (Test-Path -LiteralPath $aside)) {
            Move-Item -LiteralPath $current -Destination $aside
        }
    }
    try {
        # An archive replaces the folder named after it as a whole.
        foreach ($copy in $checked) {
            & $setAside ([System.IO.Path]::GetFileNameWithoutExtension($copy))
        }
        foreach ($entry in Get-ChildItem -LiteralPath $files -Force) {
            & $setAside $entry.Name
            $placed.Add($entry.Name)
            Move-Item -LiteralPath $entry.FullName -Destination (Join-Path $exeDir $entry.Name)
        }
        # The swap's closing rename: once it is done the new version is the
        # one in place.
        Move-Item -LiteralPath $outgoing -Destination $trash
    } catch {
        & $putBack
        throw
    }
    Remove-Item -LiteralPath $trash -Recurse -Force -ErrorAction SilentlyContinue
} catch {
    Write-Warning "Произошла ошибка при обновлении: $_"
} finally {
    if (Test-Path -LiteralPath $staging) { Remove-Item -LiteralPath $staging -Recurse -Force -ErrorAction SilentlyContinue }
    Start-Process -FilePath $ExePath -WorkingDirectory $exeDir
}

# Installs a downloaded update and starts the application again (Windows).
# The application runs this text itself (powershell -EncodedCommand "& {...}"),
# never a file from the update folder.
# -Archives lists the archives the application verified, "name:sha1" joined
# with ",". Only those are installed: each is copied into a staging folder
# inside the installation (where only administrators may write) and checked
# against its hash there, so what is extracted is what was checked; anything
# else in the archive folder is ignored. Every archive is extracted into the
# staging folder first; the installation is changed only when all of them
# were checked and extracted. The application is started again in every case
# but one: while the old process still holds the executable after the wait
# below, nothing is installed or started.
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

# Wait until the executable is released. The application's quit may take
# the time its received batches are given (10 s) and its last exchange with
# the server (30 s), so the wait goes well past the two together: at most
# 180 x 500 ms. A process still holding it then is left alone (this step
# cannot tell a quit that hangs from one still storing rows): nothing is
# installed beside it and no second copy is started; the update is
# installed at its next offer.
$attempts = 180
$released = $false
while (-not $released) {
    try {
        $stream = [System.IO.File]::Open($ExePath, 'Open', 'ReadWrite', 'None')
        $stream.Close()
        $released = $true
    } catch {
        if ($attempts -le 0) { break }
        Start-Sleep -Milliseconds 500
        $attempts--
    }
}
if (-not $released) {
    Write-Warning "The application is still running: nothing installed"
    exit 1
}

try {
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
    # An archive replaces the folder named after it as a whole.
    foreach ($copy in $checked) {
        $targetDir = Join-Path $exeDir ([System.IO.Path]::GetFileNameWithoutExtension($copy))
        if (Test-Path -LiteralPath $targetDir) { Remove-Item -LiteralPath $targetDir -Recurse -Force }
    }
    foreach ($entry in Get-ChildItem -LiteralPath $files -Force) {
        $target = Join-Path $exeDir $entry.Name
        if (Test-Path -LiteralPath $target) { Remove-Item -LiteralPath $target -Recurse -Force }
        Move-Item -LiteralPath $entry.FullName -Destination $target
    }
} catch {
    Write-Warning "Произошла ошибка при обновлении: $_"
} finally {
    if (Test-Path -LiteralPath $staging) { Remove-Item -LiteralPath $staging -Recurse -Force -ErrorAction SilentlyContinue }
    Start-Process -FilePath $ExePath -WorkingDirectory $exeDir
}

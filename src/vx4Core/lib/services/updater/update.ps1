# Installs a downloaded update and starts the application again (Windows).
# Every archive is extracted into a staging folder first; the installation is
# changed only when all of them were extracted. The application is started
# again in every case.
param(
    [string]$ExePath,
    [string]$ArchivePath
)

$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent())
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
    Start-Process -FilePath "powershell.exe" -Verb RunAs -WindowStyle Hidden -ArgumentList @(
        "-NoProfile", "-ExecutionPolicy", "Bypass",
        "-File", "`"$PSCommandPath`"",
        "-ExePath", "`"$ExePath`"",
        "-ArchivePath", "`"$ArchivePath`"")
    exit
}

$ErrorActionPreference = "Stop"
$exeDir = Split-Path -Parent $ExePath
$sevenZip = Join-Path $exeDir "7za.exe"
$staging = Join-Path (Split-Path -Parent $ArchivePath) "staging"

# Wait (at most 20 x 500 ms) until the executable is released.
$attempts = 20
while ($attempts -gt 0) {
    try {
        $stream = [System.IO.File]::Open($ExePath, 'Open', 'ReadWrite', 'None')
        $stream.Close()
        break
    } catch {
        Start-Sleep -Milliseconds 500
        $attempts--
    }
}

try {
    if (Test-Path $staging) { Remove-Item $staging -Recurse -Force }
    New-Item -ItemType Directory -Path $staging | Out-Null
    foreach ($archive in Get-ChildItem -Path $ArchivePath -Filter "*.7z") {
        $folderName = [System.IO.Path]::GetFileNameWithoutExtension($archive.Name)
        Write-Output "Updating $folderName"
        & $sevenZip x $archive.FullName "-o$staging" -y | Out-Null
        if ($LASTEXITCODE -ne 0) { throw "7za exit code $LASTEXITCODE" }
    }
    foreach ($entry in Get-ChildItem -Path $staging -Force) {
        $targetDir = Join-Path $exeDir $entry.Name
        if (Test-Path $targetDir) { Remove-Item $targetDir -Recurse -Force }
        Move-Item -Path $entry.FullName -Destination $targetDir
    }
} catch {
    Write-Warning "Произошла ошибка при обновлении: $_"
} finally {
    if (Test-Path $staging) { Remove-Item $staging -Recurse -Force -ErrorAction SilentlyContinue }
    Start-Process -FilePath $ExePath -WorkingDirectory $exeDir
}

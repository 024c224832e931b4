# Puts the prepared Vellumark database on the local MySQL server: runs the creation script and the
# initial rows that ship beside this file through the mysql client. Started by Quarrow.bat, which the
# installer starts without waiting; the installer describes the server in the environment:
#   VELLUMARK_DB_HOST, VELLUMARK_DB_PORT   where the server listens (default 127.0.0.1:3306)
#   VELLUMARK_DB_ADMIN                     its administrative account
#   VELLUMARK_DB_OPTIONS                   an option file with that account's password, readable by its
#                                          owner only; the installer's own (vellumark-admin-*.cnf) is
#                                          removed at the end
#   VELLUMARK_DB_NAME                      the database (default Vellumark)
#   VELLUMARK_SHARED_DIR                   the site's shared file areas, named in the settings row
#   VELLUMARK_MYSQL                        the mysql client (default c:\mysql\bin\mysql.exe)
# The client's initial ADMIN password comes from VELLUMARK_ADMIN_PASSWORD (default ADMIN) and is stored
# only as an Argon2id hash made by vmpwhash.exe beside this file. A database that already has its
# tables is left alone: the installer looks for MyISAM table files, which this InnoDB database never
# has, so it starts this script on every attempt. Nobody watches it run: it writes Quarrow.log.
$ErrorActionPreference = 'Stop'
$here = Split-Path -Parent $MyInvocation.MyCommand.Path
$logFile = Join-Path $here 'Quarrow.log'
function Log([string]$text) { Add-Content -Path $logFile -Value ((Get-Date -Format 'yyyy-MM-dd HH:mm:ss') + ' ' + $text) }
function Setting([string]$name, [string]$default) {
    $value = [Environment]::GetEnvironmentVariable($name)
    if ([string]::IsNullOrEmpty($value)) { return $default } else { return $value }
}
# Text inside a quoted SQL literal, and a quoted SQL name.
function SqlEscaped([string]$s) { return $s.Replace('\', '\\').Replace("'", "\'") }
function SqlName([string]$s) { return '`' + $s.Replace('`', '``') + '`' }

$options = Setting 'VELLUMARK_DB_OPTIONS' ''
try {
    $mysql = Setting 'VELLUMARK_MYSQL' 'c:\mysql\bin\mysql.exe'
    $db = Setting 'VELLUMARK_DB_NAME' 'Vellumark'
    $shared = Setting 'VELLUMARK_SHARED_DIR' 'C:\Vellumark\Shared'
    $adminPassword = Setting 'VELLUMARK_ADMIN_PASSWORD' 'ADMIN'
    $client = @()
    if ($options -ne '') { $client += ('--defaults-extra-file=' + $options) } # must come first
    $client += @('--batch', '--skip-column-names', '--default-character-set=utf8mb4', '--protocol=TCP',
                ('--host=' + (Setting 'VELLUMARK_DB_HOST' '127.0.0.1')),
                ('--port=' + (Setting 'VELLUMARK_DB_PORT' '3306')),
                ('--user=' + (Setting 'VELLUMARK_DB_ADMIN' 'root')))

    $tables = & $mysql @client -e ("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" +
                                   (SqlEscaped $db) + "' AND table_name = 'users'")
    if ($LASTEXITCODE -ne 0) { throw "The server refused the administrative account or is not running." }
    if ([int]$tables -gt 0) { Log "The database $db is already in place."; exit 0 }

    # Written to the tool's input as is: a pipe would add a line break to the password.
    $start = New-Object System.Diagnostics.ProcessStartInfo (Join-Path $here 'vmpwhash.exe')
    $start.UseShellExecute = $false
    $start.RedirectStandardInput = $true
    $start.RedirectStandardOutput = $true
    $hasher = [System.Diagnostics.Process]::Start($start)
    $hasher.StandardInput.Write($adminPassword.ToUpperInvariant())
    $hasher.StandardInput.Close()
    $hash = $hasher.StandardOutput.ReadToEnd().Trim()
    $hasher.WaitForExit()
    if ($hasher.ExitCode -ne 0 -or $hash -eq '') { throw 'vmpwhash.exe could not hash the ADMIN password.' }

    $seed = [IO.File]::ReadAllText((Join-Path $here 'seed.sql'))
    $seed = $seed.Replace('{{ADMIN_PASSWORD_HASH}}', (SqlEscaped $hash)).Replace('{{SHARED_DIR}}', (SqlEscaped $shared))
    $script = "CREATE DATABASE IF NOT EXISTS $(SqlName $db) CHARACTER SET utf8mb4;`nUSE $(SqlName $db);`n" +
              [IO.File]::ReadAllText((Join-Path $here 'schema.sql')) + "`n" + $seed + "`n"
    $sqlFile = Join-Path $env:TEMP ('vellumark-' + [guid]::NewGuid().ToString() + '.sql')
    [IO.File]::WriteAllText($sqlFile, $script, (New-Object System.Text.UTF8Encoding $false))
    try {
        & $mysql @client -e ('source ' + $sqlFile.Replace('\', '/'))
        if ($LASTEXITCODE -ne 0) { throw "Creating the database $db failed." }
    }
    finally {
        Remove-Item -Force $sqlFile
    }
    foreach ($area in 'common', 'attachments', 'documents') {
        New-Item -ItemType Directory -Force -Path (Join-Path $shared $area) | Out-Null
    }
    Log "The database $db is in place."
}
catch {
    Log ('ERROR: ' + $_.Exception.Message)
    exit 1
}
finally {
    if ($options -ne '' -and (Split-Path -Leaf $options) -like 'vellumark-admin-*.cnf') {
        Remove-Item -Force -ErrorAction SilentlyContinue $options
    }
}

@echo off
rem Puts the prepared Vellumark database on the local MySQL server; the work is done by Quarrow.ps1
rem beside this file, which describes the environment the installer passes.
powershell.exe -NoProfile -ExecutionPolicy Bypass -File "%~dp0Quarrow.ps1"

<?php
// Batch endpoint of the update server, for an ordinary PHP host. It sits in the
// root of the update tree (beside files.xml) and answers one POST with the bzip2
// objects named in the form field "files", back to back, in the order of the
// names. The field is the bzip2 compression of the names joined by "*"; each
// name is a path relative to this folder with "\" separators (".bz2" included).
// A name with no object here, or one that would lead out of this folder, is
// answered by "Missing " and the name in place of its stream.
//
// Needs PHP 8 with the bz2 extension (Debian: php-bz2).

// Warnings would land in the middle of the binary answer.
ini_set('display_errors', '0');
set_time_limit(0);

// Far above any real name list, far below what would hurt: a few kilobytes of
// bzip2 can stand for gigabytes, so the list is decompressed in bounded steps.
const NAME_LIST_LIMIT = 16 * 1024 * 1024;
const READ_BLOCK = 65536;

function refuse(int $status, string $text): never
{
    http_response_code($status);
    header('Content-Type: text/plain');
    echo $text, "\n";
    exit;
}

// bzopen() reads only from real files, hence the temporary one.
function decompress_name_list(string $compressed): string
{
    $temporary = tempnam(sys_get_temp_dir(), 'names');
    if ($temporary === false || file_put_contents($temporary, $compressed) === false) {
        refuse(500, 'Cannot store the name list');
    }
    $bz = bzopen($temporary, 'r');
    unlink($temporary);
    if ($bz === false) {
        refuse(500, 'Cannot read the name list');
    }
    $list = '';
    while (!feof($bz)) {
        $block = bzread($bz, READ_BLOCK);
        if ($block === false || bzerrno($bz) !== 0) {
            refuse(400, 'The field "files" is not bzip2 data');
        }
        $list .= $block;
        if (strlen($list) > NAME_LIST_LIMIT) {
            refuse(413, 'Name list too large');
        }
    }
    bzclose($bz);
    return $list;
}

function is_safe_name(string $relative): bool
{
    if ($relative === '' || $relative[0] === '/' || str_contains($relative, "\0")
        || preg_match('/^[A-Za-z]:/', $relative)) {
        return false;
    }
    foreach (explode('/', $relative) as $component) {
        if ($component === '' || $component === '.' || $component === '..') {
            return false;
        }
    }
    return true;
}

// The entry of $folder named $component, or else one that differs only in ASCII
// letter case (the first in byte order), as the Windows servers that clients
// were first used with would find it.
function existing_name(string $folder, string $component): ?string
{
    if (file_exists($folder . '/' . $component)) {
        return $component;
    }
    $entries = @scandir($folder);
    if ($entries === false) {
        return null;
    }
    foreach ($entries as $entry) {
        if (strcasecmp($entry, $component) === 0) {
            return $entry;
        }
    }
    return null;
}

function find_object(string $root, string $name): ?string
{
    $relative = str_replace('\\', '/', $name);
    if (!is_safe_name($relative)) {
        return null;
    }
    $path = $root;
    foreach (explode('/', $relative) as $component) {
        $existing = existing_name($path, $component);
        if ($existing === null) {
            return null;
        }
        $path .= '/' . $existing;
    }
    // A symbolic link may still lead out of the tree.
    $real = realpath($path);
    if ($real === false || !str_starts_with($real, $root . '/') || !is_file($real)) {
        return null;
    }
    return $real;
}

function send_object(string $root, string $name): void
{
    $path = find_object($root, $name);
    $object = $path === null ? false : @fopen($path, 'rb');
    if ($object === false) {
        echo 'Missing ', $name;
        return;
    }
    fpassthru($object);
    fclose($object);
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    refuse(405, 'Use POST');
}
if (!isset($_POST['files']) || !is_string($_POST['files'])) {
    refuse(400, 'No field "files"');
}
$list = decompress_name_list($_POST['files']);
$names = $list === '' ? [] : explode('*', $list);

$root = realpath(__DIR__);
header('Content-Type: application/octet-stream');
// Objects go out as they are read, not gathered in an output buffer first.
while (ob_get_level() > 0) {
    ob_end_flush();
}
foreach ($names as $name) {
    send_object($root, $name);
    flush();
}

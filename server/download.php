<?php
// Batch endpoint of the update server, for an ordinary PHP host. It sits in the
// root of the update tree (beside files.xml, with casefold.php beside it) and
// answers one POST with the bzip2 objects named in the form field "files", back
// to back, in the order of the names. The field is the bzip2 compression of the
// names joined by "*"; each name is a path relative to this folder with "\"
// separators, ".bz2" included. Only such objects are ever sent: any other name,
// an unsafe one, or one with no object here is answered by "Missing " and the
// name, and the answer ends there.
//
// A request may welcome extra codecs by their fields ("zstd=1"): it gets, for
// each name, the file's object in the first welcomed codec of EXTRA_CODECS that
// is there (".zst" in place of ".bz2"), and its bzip2 object otherwise.
//
// Names are found as packsmith serve and the launcher find them: by the same
// path rule, and ignoring letter case by the same generated table.
//
// Needs PHP 8 with the bz2 extension (Debian: php-bz2); no mbstring.

// Warnings would land in the middle of the binary answer.
ini_set('display_errors', '0');
set_time_limit(0);

// Far above any real name list, far below what would hurt: a few kilobytes of
// bzip2 can stand for gigabytes, so the list is decompressed in bounded steps.
const NAME_LIST_LIMIT = 16 * 1024 * 1024;
const READ_BLOCK = 65536;
const OBJECT_SUFFIX = '.bz2';
// The extra codecs, in the launchers' order of preference: form field => suffix.
const EXTRA_CODECS = ['zstd' => '.zst'];

// UTF-8 character => the UTF-8 character it folds to (scripts/gen-casefold).
$CASE_FOLDING = require __DIR__ . '/casefold.php';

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

// The protocol's path rule: relative, components split by "\" or "/", none
// empty, "." or "..", none ending in a dot or a space, and no control character,
// "*" or ":" anywhere.
function is_safe_path(string $path): bool
{
    if ($path === '' || $path[0] === '\\' || $path[0] === '/' || preg_match('/^[A-Za-z]:/', $path)) {
        return false;
    }
    if (preg_match('/[\x00-\x1F\x7F*:]/', $path)) {
        return false;
    }
    foreach (preg_split('#[\\\\/]#', $path) as $component) {
        if ($component === '' || $component === '.' || $component === '..'
            || str_ends_with($component, '.') || str_ends_with($component, ' ')) {
            return false;
        }
    }
    return true;
}

// The length of the well-formed UTF-8 character at $at, or 0 for an ill-formed
// byte (an overlong form, a surrogate, beyond U+10FFFF, a stray or cut byte).
function utf8_length(string $text, int $at): int
{
    $lead = ord($text[$at]);
    if ($lead < 0x80) {
        return 1;
    }
    $extra = ($lead >> 5) === 6 ? 1 : (($lead >> 4) === 14 ? 2 : (($lead >> 3) === 30 ? 3 : -1));
    if ($extra < 0 || $at + $extra >= strlen($text)) {
        return 0;
    }
    $code_point = $lead & (0x3F >> $extra);
    for ($k = 1; $k <= $extra; ++$k) {
        $next = ord($text[$at + $k]);
        if (($next & 0xC0) !== 0x80) {
            return 0;
        }
        $code_point = ($code_point << 6) | ($next & 0x3F);
    }
    $minimum = [1 => 0x80, 2 => 0x800, 3 => 0x10000][$extra];
    if ($code_point < $minimum || $code_point > 0x10FFFF || ($code_point >= 0xD800 && $code_point <= 0xDFFF)) {
        return 0;
    }
    return $extra + 1;
}

// Unicode simple case folding, character by character; ill-formed bytes pass
// unchanged.
function fold_case(string $name): string
{
    global $CASE_FOLDING;
    $folded = '';
    $size = strlen($name);
    $at = 0;
    while ($at < $size) {
        $length = utf8_length($name, $at);
        if ($length === 0) {
            $folded .= $name[$at++];
            continue;
        }
        $character = substr($name, $at, $length);
        $folded .= $CASE_FOLDING[$character] ?? $character;
        $at += $length;
    }
    return $folded;
}

// The entries of $folder by folded name; when several fold alike, the first in
// byte order. Each folder is listed once per request, however many names ask.
function listing(string $folder): array
{
    static $listings = [];
    if (!isset($listings[$folder])) {
        $names = [];
        $entries = @scandir($folder, SCANDIR_SORT_NONE);
        foreach ($entries === false ? [] : $entries as $entry) {
            if ($entry === '.' || $entry === '..') {
                continue;
            }
            $key = fold_case($entry);
            if (!isset($names[$key]) || strcmp($entry, $names[$key]) < 0) {
                $names[$key] = $entry;
            }
        }
        $listings[$folder] = $names;
    }
    return $listings[$folder];
}

function find_object(string $root, string $name, array $welcomed_suffixes): ?string
{
    if (!str_ends_with($name, OBJECT_SUFFIX)) {
        return null;
    }
    foreach ($welcomed_suffixes as $suffix) {
        $object = find_file($root, substr($name, 0, -strlen(OBJECT_SUFFIX)) . $suffix);
        if ($object !== null) {
            return $object;
        }
    }
    return find_file($root, $name);
}

function find_file(string $root, string $name): ?string
{
    if (!is_safe_path($name)) {
        return null;
    }
    $path = $root;
    foreach (preg_split('#[\\\\/]#', $name) as $component) {
        if (file_exists($path . '/' . $component) || is_link($path . '/' . $component)) {
            $path .= '/' . $component;
            continue;
        }
        $existing = listing($path)[fold_case($component)] ?? null;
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

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    refuse(405, 'Use POST');
}
if (!isset($_POST['files']) || !is_string($_POST['files'])) {
    refuse(400, 'No field "files"');
}
$list = decompress_name_list($_POST['files']);
$names = $list === '' ? [] : explode('*', $list);
$welcomed_suffixes = [];
foreach (EXTRA_CODECS as $field => $suffix) {
    if (($_POST[$field] ?? '') === '1') {
        $welcomed_suffixes[] = $suffix;
    }
}

$root = realpath(__DIR__);
header('Content-Type: application/octet-stream');
// Objects go out as they are read, not gathered in an output buffer first.
while (ob_get_level() > 0) {
    ob_end_flush();
}
// A name asked again in one batch (letter case and separators aside) is
// answered at its first place only: a launcher never repeats one, and a batch
// must not be a way to have one object sent a thousand times.
$asked = [];
foreach ($names as $name) {
    $key = fold_case(str_replace('/', '\\', $name));
    if (isset($asked[$key])) {
        continue;
    }
    $asked[$key] = true;
    $path = find_object($root, $name, $welcomed_suffixes);
    $object = $path === null ? false : @fopen($path, 'rb');
    if ($object === false) {
        // One write: the launcher reads the text from the chunk in which it begins.
        echo 'Missing ' . $name;
        exit;
    }
    fpassthru($object);
    fclose($object);
    flush();
}

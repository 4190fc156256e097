// The command lines the page hands out: one for a POSIX shell, one for cmd.exe and one for
// PowerShell, each quoted by that shell's own rules, and the output's name, which never equals an
// input's. Where a shell cannot carry a name on its command line, the line is a sentence saying
// why instead. A plain script for the page, a CommonJS module for node.
//
// The rules:
// - POSIX sh: a word of only safe characters stays bare; any other goes in single quotes, inside
//   which nothing is special, a quote inside written '\''.
// - PowerShell: single quotes, inside which nothing expands; a quote inside (PowerShell takes the
//   typographic ‘ ’ ‚ ‛ for quotes too) is doubled. Unquoted, , ; ( ) & $ @ { } and a backtick are
//   syntax. Windows PowerShell passes a double quote inside an argument to a program without
//   escaping it, so such a name cannot be carried. A program in the current folder runs only as
//   .\bluekey.exe.
// - cmd.exe: double quotes, inside which & | < > ^ ( ) are plain; but %NAME% is replaced by the
//   variable NAME even inside them, and a double quote cannot be written inside them, so such
//   names cannot be carried. The program (bluekey.exe, with the C runtime's rules) then splits its
//   command line at spaces outside double quotes.
// - A name that starts with - is written as ./-name (.\-name on Windows), so that it is never read
//   as an option.
'use strict';

(function (exports) {
  const POSIX_BARE = /^[A-Za-z0-9_.,/:@%+=-]+$/;
  const POWERSHELL_BARE = /^[A-Za-z0-9_][A-Za-z0-9_.-]*$/;
  const CMD_BARE = /^[A-Za-z0-9_.+@#~-]+$/;
  // What Windows does not allow in a file's name: control characters among them.
  // eslint-disable-next-line no-control-regex
  const WINDOWS_FORBIDDEN = /[\\/:*?"<>|\u0000-\u001f]|[. ]$|^(con|prn|aux|nul|com\d|lpt\d)(\..*)?$/i;

  function quotePosix(word) {
    return POSIX_BARE.test(word) ? word : `'${word.split("'").join("'\\''")}'`;
  }

  function quotePowerShell(word) {
    return POWERSHELL_BARE.test(word) ? word : `'${word.replace(/['\u2018\u2019\u201a\u201b]/g, '$&$&')}'`;
  }

  function quoteCmd(word) {
    return CMD_BARE.test(word) ? word : `"${word}"`;
  }

  // Why a shell cannot carry `name` (a key of the page's texts), or null when it can.
  function cmdCannot(name) {
    if (name.includes('"')) {
      return 'whyQuote';
    }
    return /%[^%]+%/.test(name) ? 'whyPercent' : null;
  }
  function powershellCannot(name) {
    return name.includes('"') ? 'whyQuote' : null;
  }

  // The output's name: composite.bmp, or the first of composite-1.bmp, composite-2.bmp, ... that
  // names neither input (Windows and macOS compare names without case).
  function outputName(inputs) {
    const taken = new Set(inputs.filter((n) => n).map((n) => n.toLowerCase()));
    let name = 'composite.bmp';
    for (let i = 1; taken.has(name.toLowerCase()); ++i) {
      name = `composite-${i}.bmp`;
    }
    return name;
  }

  // A name that starts with - as ./-name (.\-name on Windows), so that it is never an option.
  function lead(name, prefix) {
    return name.startsWith('-') ? prefix + name : name;
  }

  // Why a Windows shell cannot carry one of `names` ({ cannot: [text key, values] }, with `key`
  // the shell's sentence and `cannot` its rule), or null when it can carry them all.
  function windowsCannot(names, cannot, key) {
    for (const name of names) {
      if (WINDOWS_FORBIDDEN.test(name)) {
        return { cannot: ['windowsCannot', { name, why: 'whyForbidden' }] };
      }
      const why = cannot(name);
      if (why !== null) {
        return { cannot: [key, { name, why }] };
      }
    }
    return null;
  }

  // The three command lines for these file names (background, foreground, output) and operands
  // (the values bluekey reads). Each is { line } or { cannot: [text key, values] }.
  function commandLines(files, operands) {
    const numbers = operands.map((n) => String(n));
    const posix = { line: ['bluekey', ...files.map((n) => quotePosix(lead(n, './'))), ...numbers].join(' ') };
    const windows = (program, quote, cannot, key) => windowsCannot(files, cannot, key) ??
      { line: [program, ...files.map((n) => quote(lead(n, '.\\'))), ...numbers].join(' ') };
    return {
      posix,
      cmd: windows('bluekey.exe', quoteCmd, cmdCannot, 'cmdCannot'),
      powershell: windows('.\\bluekey.exe', quotePowerShell, powershellCannot, 'powershellCannot'),
    };
  }

  // How the frames recipe reads the clip's frame rate: one value alone on its line (the csv form
  // adds a field for each piece of side data, such as a phone's display matrix).
  const RATE = 'ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of default=nw=1:nk=1';
  // The frames as players show them: turned by the clip's display matrix (ffmpeg does that by
  // itself), and in square pixels, the wider or taller side stretched as a browser does (made RGB
  // first, then stretched bilinearly), so that the page's frames are these, in size and turn to
  // the pixel and in colour within the few levels of the decoders' own difference.
  const AS_SHOWN = `"format=bgr24,scale='max(iw,round(iw*sar))':'max(ih,round(ih/sar))':flags=bilinear,setsar=1"`;
  // The join: the sound made AAC, which every MP4 player plays (an MP4 of this ffmpeg cannot hold
  // the PCM sound many cameras record as it is); a frame of odd width or height padded with a black
  // column or row to even, which H.264 in 4:2:0 colour needs.
  const JOIN = "-map 0:v -map '1:a?' -c:a aac -b:a 192k -vf 'pad=ceil(iw/2)*2:ceil(ih/2)*2' -c:v libx264 -pix_fmt yuv420p";

  // The frames recipe for a clip: read its frame rate; split it with ffmpeg at that rate into
  // numbered 24-bit bitmaps, as it is shown; composite every frame onto the background on every
  // core; join the frames at the same rate with the clip's sound. `plate` is the background's
  // name, `clip` the clip's, `output` the joined clip's. Each of the three is { line } (several
  // lines) or { cannot }, as for commandLines. The frames guide shows the recipe for plate.bmp,
  // shot.mp4 and composite.mp4, and a test holds it to this one.
  function recipeLines(plate, clip, output, operands) {
    const numbers = operands.map((n) => String(n)).join(' ');
    const [p, c, o] = [plate, clip, output].map((n) => quotePosix(lead(n, './')));
    const posix = [
      'mkdir -p frames out',
      `rate=$(${RATE} ${c})`,
      `ffmpeg -i ${c} -r "$rate" -vf ${AS_SHOWN} -pix_fmt bgr24 frames/%05d.bmp`,
      `ls frames | xargs -P "$(nproc)" -I{} bluekey ${p} frames/{} out/{} ${numbers}`,
      `ffmpeg -framerate "$rate" -i out/%05d.bmp -i ${c} ${JOIN} ${o}`,
    ].join('\n');
    let powershell = windowsCannot([plate, clip, output], powershellCannot, 'powershellCannot');
    if (powershell === null) {
      const [wp, wc, wo] = [plate, clip, output].map((n) => quotePowerShell(lead(n, '.\\')));
      powershell = { line: [
        'New-Item -ItemType Directory -Force frames, out | Out-Null',
        `$rate = ${RATE} ${wc}`,
        `ffmpeg -i ${wc} -r $rate -vf ${AS_SHOWN} -pix_fmt bgr24 frames\\%05d.bmp`,
        `$plate = (Resolve-Path -LiteralPath ${wp}).Path; $out = (Resolve-Path out).Path`,
        'Get-ChildItem frames\\*.bmp | ForEach-Object -Parallel {',
        `  bluekey.exe $using:plate $_.FullName (Join-Path $using:out $_.Name) ${numbers}`,
        '} -ThrottleLimit ([Environment]::ProcessorCount)',
        `ffmpeg -framerate $rate -i out\\%05d.bmp -i ${wc} ${JOIN} ${wo}`,
      ].join('\n') };
    }
    return { posix: { line: posix }, cmd: { cannot: ['recipeCmd', {}] }, powershell };
  }

  Object.assign(exports, {
    recipeLines,
    quotePosix, quotePowerShell, quoteCmd, cmdCannot, powershellCannot, outputName, commandLines,
    WINDOWS_FORBIDDEN,
  });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyShell = {}));

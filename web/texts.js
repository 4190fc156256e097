// The page's words in English and Japanese, and the Japanese sentence for each kind of refusal
// that bluekey gives as `bluekey: FILE: REASON` (the tool's English line is always shown beside
// it), chosen by the kind that the module names beside the reason. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  const TEXTS = {
    en: {
      title: 'bluekey tuner',
      language: 'Language',
      operands: 'Operands',
      background: 'Background (inputfile1)',
      foreground: 'Foreground (inputfile2)',
      dropHint: 'Or drop the files on the page: the first is the background, the second the foreground.',
      position: 'Position',
      dragHint: 'Drag the foreground on the picture; the arrow keys move it one pixel, ten with ' +
        'Shift. Space-drag, the hand, or Alt with the arrow keys scrolls a zoomed picture.',
      thresholds: 'Key thresholds (blueness)',
      histogram: 'Blueness histogram of the foreground',
      histogramValues: 'Blueness histogram of the foreground: thdmin {thdmin}, thdmax {thdmax}',
      suggest: 'Suggest thresholds',
      histogramHint: 'The foreground\'s pixels by blueness (blue minus the mean of red and green). ' +
        'At or below thdmin they are opaque, at or above thdmax transparent; the line shows the ' +
        'opacity in between.',
      command: 'Command lines',
      shellPosix: 'POSIX shell (Linux, macOS)',
      shellCmd: 'cmd.exe',
      shellPowerShell: 'PowerShell',
      copy: 'Copy',
      copyPosix: 'Copy the POSIX shell command line',
      copyCmd: 'Copy the cmd.exe command line',
      copyPowerShell: 'Copy the PowerShell command line',
      copied: 'Copied',
      commandNone: 'No command line: {reason}',
      commandNoneShort: 'No command line: the first place says why.',
      copiedPosix: 'Copied the POSIX shell command line.',
      copiedCmd: 'Copied the cmd.exe command line.',
      copiedPowerShell: 'Copied the PowerShell command line.',
      save: 'Save {name}',
      saveHint: 'The saved file is byte for byte what the command lines write, under the name ' +
        'they give it. Run them in the folder that holds the pictures.',
      saveStale: 'The pictures changed before the composite was saved: nothing was saved. ' +
        'Press Save again to save the composite shown now.',
      saveBmp: 'Save as BMP',
      picture: 'Picture',
      view: 'View',
      canvas: 'Picture: drag the foreground, or move it with the arrow keys',
      canvasMovable: 'Picture, {view}: the foreground at {x}, {y}; drag it, or move it with the arrow keys',
      canvasStill: 'Picture, {view}',
      viewComposite: 'Composite',
      viewMatte: 'Key matte',
      viewForeground: 'Foreground',
      viewBackground: 'Background',
      viewSplit: 'Split',
      viewTint: 'Partial',
      viewOverlap: 'Blue in subject',
      viewOverBlack: 'On black',
      viewOverWhite: 'On white',
      viewOverChecker: 'On checks',
      splitLabel: 'Composite | background',
      tintNone: 'transparent',
      tintLow: 'partly: nearly transparent',
      tintHigh: 'nearly opaque',
      tintFull: 'opaque',
      overlapMarked: 'subject as blue as the backdrop',
      overlapRest: 'the rest of the foreground, in grey',
      zoom: 'Zoom',
      zoomFit: 'Fit',
      hand: 'Hand: drag to scroll',
      handShort: 'Hand',
      empty: 'Open a background and a foreground to begin.',
      toolSays: 'bluekey prints this message and stops:',
      meaningThdminRange: 'thdmin must be from 0 to 255.',
      meaningThdmaxRange: 'thdmax must be from 0 to 255.',
      meaningThresholdOrder: 'thdmin must be smaller than thdmax.',
      refused0: 'bluekey cannot take this background:',
      refused1: 'bluekey cannot take this foreground:',
      refusedNote: 'bluekey cannot take this file: the message under the picture says why.',
      noOverlap: 'At this position the foreground does not overlap the background: bluekey would ' +
        'stop with status 1 and no message.',
      noMemory: 'There is not enough memory in the page for these pictures.',
      engineNoMemory: 'The page\'s engine ran out of memory and stopped ({detail}): reload the ' +
        'page, then open smaller pictures, or composite with the command line.',
      engineFailed: 'The page\'s engine could not start, or stopped ({detail}): reload the page. ' +
        'The command line composites as always.',
      noSimd: 'This browser cannot run the page\'s engine: it lacks WebAssembly SIMD, which the ' +
        'engine is built for. Use a current Chrome, Edge, Firefox or Safari, or composite with the ' +
        'command line.',
      decodeFailed: 'The browser cannot decode this picture: {name}',
      readFailed: 'The page could not read {name} ({error}): open it again.',
      converted: 'Decoded by the browser and made into a 24-bit bitmap, {w} × {h}; transparent ' +
        'and partly transparent pixels became white, or were mixed with white. The command lines ' +
        'name it {bmp}: save it with "Save as BMP" beside the other files.',
      opened: '{w} × {h} pixels',
      clipFrame: 'Frame {n} of {frames} of {clip}, decoded by the browser, {w} × {h}: the frames recipe names it {bmp}.',
      clipFailed: 'the browser cannot decode {name} as a clip',
      clipAspect: 'Its pixels are not square: it is stored at {sw} × {sh}, and players stretch it to this size, as the page and the frames recipe do.',
      clipTurned: 'It is stored turned, at {sw} × {sh}, and players turn it upright, as the page and the frames recipe do.',
      clipTurnedAspect: 'It is stored turned, at {sw} × {sh}, in pixels that are not square: players turn it upright and stretch it to this size, as the page and the frames recipe do.',
      clipNoStoredSize: 'this browser cannot give the frames of {name} as they are stored, which the page needs to take them as the frames recipe writes them',
      stripStale: 'Made with other numbers or another background than the ones chosen now: composite the frames again to see these.',
      stripStaleFrame: '{frame}, made with other numbers',
      frame: 'Frame',
      stripRun: 'Composite frames through the clip',
      stripFrame: 'Frame {n}',
      framePrev: 'Previous frame',
      frameNext: 'Next frame',
      recipeCmd: 'cmd.exe cannot run the frames on every core: use the PowerShell 7 or the POSIX shell lines.',
      recipeTitle: 'Frames recipe',
      recipeShow: 'Show the recipes',
      recipeHide: 'Hide the recipes',
      recipeHint: 'ffmpeg splits the clip into frames, bluekey composites each on every core, and ffmpeg joins them again with the clip\'s sound. Run them in the folder that holds the clip and the background.',
      noSuggestion: 'The foreground has no bluish pixels to place the thresholds by.',
      suggestNoMemory: 'There is not enough memory in the page to suggest thresholds for this foreground.',
      suggested: 'Suggested from the foreground: thdmin {min}, thdmax {max}.',
      suggestedOverlap: 'Suggested from the foreground: thdmin {min}, thdmax {max}. But {percent} of ' +
        'the subject is as blue as the backdrop: no thresholds key those pixels opaque and the ' +
        'backdrop transparent, so the background will show through them, unless they are the ' +
        'backdrop seen through a gap. The view "Blue in subject" shows where they are.',
      showOverlap: 'Show where they are',
      overlapNote: '{percent} of the subject is as blue as the backdrop: no thresholds keep it opaque.',
      pickBackdrop: 'Pick thdmax',
      pickSubject: 'Pick thdmin',
      pickBackdropLabel: 'Pick thdmax: click a backdrop pixel, and it and every bluer pixel become transparent',
      pickSubjectLabel: 'Pick thdmin: click a subject pixel, and it and every less blue pixel become opaque',
      picked: '{name} set to {value}, the blueness of the pixel at {x}, {y} of the foreground.',
      pickRefused: '{name} stays as it is: {value}, the blueness of that pixel, would make the tool refuse the thresholds.',
      pickOff: 'That pixel is not on the foreground: nothing was picked.',
      pickHintThdmax: 'Pick thdmax: click a pixel of the backdrop (or move the cursor with the arrow keys and press Enter). It and every bluer pixel become transparent. Escape leaves.',
      pickHintThdmin: 'Pick thdmin: click a pixel of the subject (or move the cursor with the arrow keys and press Enter). It and every less blue pixel become opaque. Escape leaves.',
      pickedZero: 'thdmin set to 0: the pixel at {x}, {y} of the foreground has blueness {value}, and the tool takes no thdmin below 0. At 0 it and every less blue pixel are opaque.',
      pickLeft: 'The pick mode is off.',
      probeHint: 'Point at the picture to see a pixel here.',
      probePlace: 'background {bx}, {by}',
      probeOffBackground: 'off the background',
      probeForeground: 'foreground {fx}, {fy}: B G R {b} {g} {r}, blueness {blueness}, opacity {opacity}',
      probeNoOpacity: 'foreground {fx}, {fy}: B G R {b} {g} {r}, blueness {blueness}, no opacity (the thresholds are refused)',
      probeOffForeground: 'not on the foreground',
      waiting: 'Open both pictures to see the composite.',
      ok: 'Composited: {w} × {h}, the foreground at {x}, {y}.',
      notResult: 'No composite: {reason}',
      missing0: 'No background is open.',
      missing1: 'No foreground is open.',
      noView: 'Nothing to show in this view: {reason}',
      cmdCannot: 'cmd.exe cannot carry the name {name} on its command line ({why}): rename the ' +
        'file, or use PowerShell.',
      powershellCannot: 'PowerShell cannot pass the name {name} to bluekey.exe as it is ({why}): ' +
        'rename the file.',
      windowsCannot: 'Windows does not allow the name {name}: {why}. Rename the file.',
      whyPercent: '% … % would be replaced by an environment variable',
      whyQuote: 'it holds a double quote',
      whyForbidden: 'a name there may not hold \\ / : * ? " < > | or a control character, end in a ' +
        'dot or a space, or be a device\'s name (CON, PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9, in ' +
        'any letter case, alone or before a dot, as in con.bmp)',
      close: 'Close',
    },
    ja: {
      title: 'bluekey チューナー',
      language: '表示言語',
      operands: '引数',
      background: '背景画像 (inputfile1)',
      foreground: '前景画像 (inputfile2)',
      dropHint: 'ファイルをページにドロップして開くこともできます。1 つ目が背景画像、2 つ目が前景画像になります。',
      position: '位置',
      dragHint: '画像上で前景画像をドラッグして配置します。矢印キーを押すと 1 画素ずつ、Shift キーと同時に押すと 10 画素ずつ移動します。' +
        '拡大表示中は、Space キーを押しながらのドラッグ、手のひらツール、または Alt キーと矢印キーで表示範囲を動かせます。',
      thresholds: 'キーのしきい値 (青み)',
      histogram: '前景画像の青みのヒストグラム',
      histogramValues: '前景画像の青みのヒストグラム: thdmin {thdmin}、thdmax {thdmax}',
      suggest: 'しきい値を推定',
      histogramHint: '前景画像の画素を青み (青から赤と緑の平均を引いた値) ごとに数えたものです。' +
        '青みが thdmin 以下の画素は不透明、thdmax 以上の画素は透明になり、その間の不透明度を線で示します。',
      command: 'コマンドライン',
      shellPosix: 'POSIX シェル (Linux、macOS)',
      shellCmd: 'cmd.exe',
      shellPowerShell: 'PowerShell',
      copy: 'コピー',
      copyPosix: 'POSIX シェル用のコマンドラインをコピー',
      copyCmd: 'cmd.exe 用のコマンドラインをコピー',
      copyPowerShell: 'PowerShell 用のコマンドラインをコピー',
      copied: 'コピーしました',
      commandNone: 'コマンドラインはありません: {reason}',
      commandNoneShort: 'コマンドラインはありません (理由は最初の欄に表示しています)。',
      copiedPosix: 'POSIX シェル用のコマンドラインをコピーしました。',
      copiedCmd: 'cmd.exe 用のコマンドラインをコピーしました。',
      copiedPowerShell: 'PowerShell 用のコマンドラインをコピーしました。',
      save: '{name} を保存',
      saveHint: '保存されるファイルは、コマンドラインが書き出すファイルと同じ名前で、内容もバイト単位で一致します。' +
        'コマンドラインは画像のあるフォルダーで実行してください。',
      saveStale: '合成結果を保存する前に画像が変わったため、保存しませんでした。' +
        '表示中の合成結果を保存するには、もう一度保存ボタンを押してください。',
      saveBmp: 'BMP 形式で保存',
      picture: '画像',
      view: '表示',
      canvas: '画像: 前景画像をドラッグするか、矢印キーで移動します。',
      canvasMovable: '画像 ({view}): 前景画像の位置は {x}, {y} です。ドラッグするか、矢印キーで移動します。',
      canvasStill: '画像 ({view})',
      viewComposite: '合成結果',
      viewMatte: 'キーマット',
      viewForeground: '前景画像',
      viewBackground: '背景画像',
      viewSplit: '比較',
      viewTint: '半透明',
      viewOverlap: '被写体内の青',
      viewOverBlack: '黒の上',
      viewOverWhite: '白の上',
      viewOverChecker: '市松模様の上',
      splitLabel: '合成結果 | 背景画像',
      tintNone: '透明',
      tintLow: '半透明: 透明に近い',
      tintHigh: '不透明に近い',
      tintFull: '不透明',
      overlapMarked: 'ブルーバックと同じくらい青い被写体の画素',
      overlapRest: 'ほかの画素 (灰色で表示)',
      zoom: '表示倍率',
      zoomFit: '全体表示',
      hand: '手のひらツール: ドラッグで表示範囲を移動',
      handShort: '手のひら',
      empty: '背景画像と前景画像を開いてください。',
      toolSays: 'bluekey は次のメッセージを出力して終了します:',
      meaningThdminRange: 'thdmin には 0～255 の値を指定してください。',
      meaningThdmaxRange: 'thdmax には 0～255 の値を指定してください。',
      meaningThresholdOrder: 'thdmin には thdmax より小さい値を指定してください。',
      refused0: 'bluekey はこの背景画像を扱えません:',
      refused1: 'bluekey はこの前景画像を扱えません:',
      refusedNote: 'bluekey はこのファイルを扱えません。理由は画像の下のメッセージに表示しています。',
      noOverlap: 'この位置では前景画像が背景画像と重なりません。bluekey はメッセージを出さずに終了ステータス 1 で終了します。',
      noMemory: 'ページのメモリーが足りないため、この画像を扱えません。',
      engineNoMemory: 'ページのエンジンがメモリー不足で停止しました ({detail})。ページを再読み込みし、' +
        'より小さい画像を開くか、コマンドラインで合成してください。',
      engineFailed: 'ページのエンジンを起動できないか、エンジンが停止しました ({detail})。ページを再読み込みしてください。' +
        'コマンドラインでは通常どおり合成できます。',
      noSimd: 'このブラウザーは WebAssembly SIMD に対応していないため、ページのエンジンを実行できません。' +
        '最新の Chrome、Edge、Firefox、Safari を使うか、コマンドラインで合成してください。',
      decodeFailed: 'ブラウザーが {name} を画像としてデコードできません。',
      readFailed: 'ページが {name} を読み込めませんでした ({error})。もう一度開いてください。',
      converted: 'ブラウザーでデコードし、24 ビットのビットマップ ({w} × {h}) に変換しました。' +
        '透明な画素は白に、半透明な画素は白と混ぜた色になります。' +
        'コマンドラインでは {bmp} を指定しているので、「BMP 形式で保存」でほかのファイルと同じ場所に保存してください。',
      opened: '{w} × {h} 画素',
      clipFrame: '{clip} の {frames} フレーム中の {n} フレーム目をブラウザーでデコードしました ({w} × {h})。フレームを扱う手順では、このフレームは {bmp} という名前になります。',
      clipFailed: 'ブラウザーが {name} を動画としてデコードできません。',
      clipAspect: 'この動画の画素は正方形ではありません。格納サイズは {sw} × {sh} で、プレーヤーはこのサイズに引き伸ばして表示します。このページとフレームを扱う手順も同じサイズで扱います。',
      clipTurned: 'この動画は回転した向きで格納されていて (格納サイズは {sw} × {sh})、プレーヤーは正しい向きに回転して表示します。このページとフレームを扱う手順も同じ向きで扱います。',
      clipTurnedAspect: 'この動画は回転した向きで、正方形でない画素で格納されています (格納サイズは {sw} × {sh})。プレーヤーは正しい向きに回転し、このサイズに引き伸ばして表示します。このページとフレームを扱う手順も同じように扱います。',
      clipNoStoredSize: 'このブラウザーでは {name} のフレームを格納されているとおりに取り出せないため、フレームを扱う手順が書き出すフレームと同じものを作れません。',
      stripStale: 'これらは、いまとは別の値または背景画像で合成したものです。いまの値で見るには、もう一度合成してください。',
      stripStaleFrame: '{frame} (別の値で合成)',
      frame: 'フレーム',
      stripRun: '動画から 6 フレームを選んで合成',
      stripFrame: '{n} フレーム目',
      framePrev: '前のフレーム',
      frameNext: '次のフレーム',
      recipeCmd: 'cmd.exe ではすべてのコアでフレームを処理できません。PowerShell 7 か POSIX シェルのコマンドを使ってください。',
      recipeTitle: 'フレームを扱う手順',
      recipeShow: '手順を表示',
      recipeHide: '手順を隠す',
      recipeHint: 'ffmpeg で動画をフレームに分割し、bluekey ですべてのコアを使って各フレームを合成し、ffmpeg で動画の音声とともにつなぎ直します。動画と背景画像のあるフォルダーで実行してください。',
      noSuggestion: '前景画像に青みのある画素がないため、しきい値を推定できません。',
      suggestNoMemory: 'ページのメモリーが足りないため、この前景画像からしきい値を推定できません。',
      suggested: '前景画像から推定しました: thdmin {min}、thdmax {max}。',
      suggestedOverlap: '前景画像から推定しました: thdmin {min}、thdmax {max}。ただし、被写体の {percent} の画素が' +
        'ブルーバックと同じくらい青いため、どのしきい値でも、これらの画素を不透明にしつつブルーバックを透明にすることはできません。' +
        '合成すると、これらの画素から背景が透けて見えます (被写体のすき間から見えているブルーバックであれば、それで正しい結果です)。' +
        '該当する画素は「被写体内の青」の表示で確認できます。',
      showOverlap: '該当する画素を表示',
      overlapNote: '被写体の {percent} の画素はブルーバックと同じくらい青く、どのしきい値でも不透明にできません。',
      pickBackdrop: 'thdmax のスポイト',
      pickSubject: 'thdmin のスポイト',
      pickBackdropLabel: 'thdmax のスポイト: ブルーバックの画素をクリックすると、その画素とそれより青い画素が透明になります。',
      pickSubjectLabel: 'thdmin のスポイト: 被写体の画素をクリックすると、その画素とそれより青みの少ない画素が不透明になります。',
      picked: '{name} を {value} にしました。前景画像の {x}, {y} の画素の青みです。',
      pickRefused: '{name} は変えていません。その画素の青み ({value}) にすると、bluekey がしきい値を受け付けなくなるためです。',
      pickOff: 'その画素は前景画像の上にないため、値は変えていません。',
      pickHintThdmax: 'thdmax のスポイト: ブルーバックの画素をクリックしてください (矢印キーでカーソルを動かし、Enter キーを押しても指定できます)。その画素とそれより青い画素が透明になります。Esc キーで終了します。',
      pickHintThdmin: 'thdmin のスポイト: 被写体の画素をクリックしてください (矢印キーでカーソルを動かし、Enter キーを押しても指定できます)。その画素とそれより青みの少ない画素が不透明になります。Esc キーで終了します。',
      pickedZero: 'thdmin を 0 にしました。前景画像の {x}, {y} の画素の青みは {value} ですが、thdmin には 0 未満の値を指定できません。0 にすると、その画素とそれより青みの少ない画素が不透明になります。',
      pickLeft: 'スポイトを終了しました。',
      probeHint: '画像の上にポインターを置くと、その画素の情報をここに表示します。',
      probePlace: '背景画像 {bx}, {by}',
      probeOffBackground: '背景画像の外',
      probeForeground: '前景画像 {fx}, {fy}: B G R {b} {g} {r}、青み {blueness}、不透明度 {opacity}',
      probeNoOpacity: '前景画像 {fx}, {fy}: B G R {b} {g} {r}、青み {blueness}、不透明度は計算できません (bluekey がしきい値を受け付けないため)',
      probeOffForeground: '前景画像の外',
      waiting: '合成結果を表示するには、両方の画像を開いてください。',
      ok: '合成しました: {w} × {h}、前景画像の位置は {x}, {y} です。',
      notResult: '合成結果はありません: {reason}',
      missing0: '背景画像が開かれていません。',
      missing1: '前景画像が開かれていません。',
      noView: 'この表示に出せる画像はありません: {reason}',
      cmdCannot: 'ファイル名 {name} は cmd.exe のコマンドラインでは正しく渡せません ({why})。' +
        'ファイル名を変えるか、PowerShell を使ってください。',
      powershellCannot: 'ファイル名 {name} は PowerShell から bluekey.exe にそのままでは渡せません ({why})。' +
        'ファイル名を変えてください。',
      windowsCannot: 'ファイル名 {name} は Windows では使えません。{why}。ファイル名を変えてください。',
      whyPercent: '% で囲まれた部分が環境変数に置き換えられるため',
      whyQuote: '二重引用符を含むため',
      whyForbidden: 'Windows では、\\ / : * ? " < > | や制御文字を含む名前、末尾がピリオドか空白の名前、' +
        'デバイスの名前 (CON、PRN、AUX、NUL、COM0～COM9、LPT0～LPT9。大文字と小文字は区別せず、con.bmp のように' +
        'ピリオドの後に何が続いても同じです) はファイル名にできません',
      close: '閉じる',
    },
  };

  // The Japanese sentence for each kind of reason the tool gives for a file it refuses (and the
  // page's own limits), by the kind's name in the module's table (src/tuner/tuner.h). The English
  // line is the tool's own and is always shown beside it.
  const REASONS = {
    'not-bmp': 'BMP ファイルではありません。',
    'short-header': 'ファイルがビットマップのヘッダー (54 バイト) より短く、画像として読めません。',
    os2: 'OS/2 形式のビットマップには対応していません。24 ビットの Windows ビットマップとして保存し直してください。',
    width: '画像の幅が 0 以下になっています。',
    'top-down': 'トップダウン形式 (上の行から格納) のビットマップには対応していません。ボトムアップ形式の 24 ビットのビットマップとして保存し直してください。',
    'no-rows': '画像の高さが 0 で、画素の行がありません。',
    'bit-count': '24 ビット以外のビットマップには対応していません。24 ビットのビットマップとして保存し直してください。',
    compression: '圧縮されたビットマップには対応していません。無圧縮の 24 ビットのビットマップとして保存し直してください。',
    'pixel-offset': '画素配列の開始位置がヘッダーの内側を指していて、画像として読めません。',
    'pixels-too-large': '画素配列が大きすぎて、ビットマップファイル (最大 4 GiB) に収まりません。',
    'profile-too-large': 'ヘッダーが示すカラープロファイルの位置が、ビットマップファイルの上限 (4 GiB) を超えています。',
    'profile-past-end': 'ヘッダーが示すカラープロファイルがファイルに全部は含まれていません。',
    'profile-cut-short': 'カラープロファイルを読み終える前にデータが終わっています。',
    'page-pixels': '画像が大きすぎて、このページでは扱えません。コマンドラインで合成してください。',
    'page-bytes': 'ファイルが大きすぎて、このページでは扱えません。コマンドラインで合成してください。',
  };

  // The Japanese sentence for a kind of reason (its name), or null for a kind it has none for.
  function reasonSentence(kind) {
    return Object.hasOwn(REASONS, kind) ? REASONS[kind] : null;
  }

  // The key of the text for a name of the module's (a view's, a message's): `prefix` and the name
  // in camel case, as viewOverBlack for the view over-black.
  function textKey(prefix, name) {
    return prefix + name.split('-').map((part) => part[0].toUpperCase() + part.slice(1)).join('');
  }

  // The text of `key` in `lang`, with {name} placeholders filled in from `values`.
  function format(lang, key, values) {
    let s = TEXTS[lang]?.[key] ?? TEXTS.en[key] ?? key;
    for (const [name, value] of Object.entries(values ?? {})) {
      s = s.split(`{${name}}`).join(String(value));
    }
    return s;
  }

  // The page's language from the browser's list of preferred ones: Japanese or English.
  function chooseLanguage(languages) {
    for (const lang of languages ?? []) {
      const base = String(lang).toLowerCase().split('-')[0];
      if (base === 'ja' || base === 'en') {
        return base;
      }
    }
    return 'en';
  }

  Object.assign(exports, { TEXTS, REASONS, reasonSentence, textKey, format, chooseLanguage });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyTexts = {}));

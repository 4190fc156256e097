// The views: how big the picture is drawn (fitted or zoomed), where the stage scrolls to keep the
// foreground or the point under the pointer in sight, and the histogram. Pure functions of what
// they are given, bar the drawing itself. A plain script for the page, a CommonJS module for node.
'use strict';

(function (exports) {
  const ZOOMS = ['fit', '1', '2', '4', '8'];

  // The scale that fits a width x height picture in `room` ([width, height] in CSS pixels); on a
  // narrow screen the picture spans the width and the page scrolls below it.
  function fitScale(room, width, height, narrow) {
    const across = room[0] / width;
    const scale = narrow ? across : Math.min(across, room[1] / height);
    return Math.max(scale, 0.01);
  }

  // The scroll position that puts picture point (x, y), drawn at `scale` with its top-left corner
  // at `origin` in the stage's content, at `at` ([x, y] in the stage's box); by default the middle.
  function scrollFor(point, scale, origin, stage, at) {
    const target = at ?? [stage.width / 2, stage.height / 2];
    return [origin[0] + point[0] * scale - target[0], origin[1] + point[1] * scale - target[1]];
  }

  // The scroll position nearest to `scroll` ([left, top]) at which the box [x, y, width, height]
  // of the stage's content shows whole, `margin` in from the edges of a view of `view` ([width,
  // height]): the view follows the keyboard's cursor and a foreground moved by keys. Of a box
  // larger than the view, its middle shows.
  function scrollToShow(box, scroll, view, margin = 0) {
    return [0, 1].map((axis) => {
      let start = box[axis];
      let size = box[axis + 2];
      if (size > view[axis] - 2 * margin) {
        start += size / 2;
        size = 0;
      }
      const lowest = start + size + margin - view[axis];
      const highest = start - margin;
      return Math.max(Math.min(Math.max(scroll[axis], lowest), highest), 0);
    });
  }

  // The next zoom level in or out from `zoom` (a value of ZOOMS), whose scale is `scale` now.
  function nextZoom(zoom, scale, direction) {
    const levels = [1, 2, 4, 8];
    if (direction > 0) {
      const next = levels.find((level) => level > scale + 1e-9);
      return next === undefined ? '8' : String(next);
    }
    const lower = levels.filter((level) => level < scale - 1e-9);
    return lower.length === 0 ? 'fit' : String(lower[lower.length - 1]);
  }

  // Draws the foreground's blueness histogram (a count for each level of blueness, from `least`
  // up, one column of the chart each; or null), and where the thresholds (null when they make no
  // key) place the opaque, ramp and transparent parts.
  function drawHistogram(chart, counts, thresholds, least) {
    const g = chart.getContext('2d');
    const { width, height } = chart;
    const x = (blueness) => blueness - least;  // the column of a blueness
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, height);
    if (thresholds) {
      g.fillStyle = '#e5efff';  // the ramp
      g.fillRect(x(thresholds.thdmin), 0, thresholds.thdmax - thresholds.thdmin, height);
    }
    if (counts) {
      const top = Math.log1p(Math.max(...counts));
      g.fillStyle = '#555';
      for (let i = 0; i < counts.length; ++i) {
        if (counts[i] > 0) {
          const h = Math.max(1, Math.round((Math.log1p(counts[i]) / top) * (height - 4)));
          g.fillRect(i, height - h, 1, h);
        }
      }
    }
    g.fillStyle = '#999';
    g.fillRect(x(0), 0, 1, height);  // blueness 0
    if (thresholds) {
      // The opacity: full up to thdmin, falling to none at thdmax.
      g.strokeStyle = '#2463d6';
      g.lineWidth = 2;
      g.beginPath();
      g.moveTo(0, 2);
      g.lineTo(x(thresholds.thdmin), 2);
      g.lineTo(x(thresholds.thdmax), height - 1);
      g.lineTo(width, height - 1);
      g.stroke();
      // The markers, 4 pixels wide (about 3 on the screen); the page names them beside the chart,
      // so that they read without their colours.
      g.fillStyle = '#0a7d2c';
      g.fillRect(x(thresholds.thdmin) - 2, 0, 4, height);
      g.fillStyle = '#c0392b';
      g.fillRect(x(thresholds.thdmax) - 2, 0, 4, height);
    }
  }

  Object.assign(exports, { ZOOMS, fitScale, scrollFor, scrollToShow, nextZoom, drawHistogram });
})(typeof module === 'object' && module.exports ? module.exports : (globalThis.BluekeyViews = {}));

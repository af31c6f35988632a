// Charts that wait until their box comes near the screen, the chart library loaded with the
// first of them: it is large and drawing is work, so the first screen is painted and ready
// without either. Shared by the pages that draw charts.
(function () {
  'use strict';
  var library = null;

  function chartLibrary(src) {
    if (!library) {
      library = new Promise(function (resolve, reject) {
        if (typeof Chart !== 'undefined') return resolve();
        var script = document.createElement('script');
        script.src = src;
        script.onload = resolve;
        script.onerror = reject;
        document.head.appendChild(script);
      });
    }
    return library;
  }

  function whenNear(element, then) {
    if (!('IntersectionObserver' in window)) return then();
    var watch = new IntersectionObserver(function (entries) {
      if (!entries.some(function (entry) { return entry.isIntersecting; })) return;
      watch.disconnect();
      then();
    }, { rootMargin: '200px 0px' });
    watch.observe(element);
  }

  window.corbaltCharts = {
    // Draws on the canvas once it is near; config may be a function that gives the settings
    // (or a promise of them, or nothing to draw).
    draw: function (canvas, librarySrc, config) {
      if (!canvas) return;
      whenNear(canvas, function () {
        Promise.all([chartLibrary(librarySrc), typeof config === 'function' ? config() : config])
          .then(function (ready) {
            var settings = ready[1];
            if (!settings) return;
            settings.options = Object.assign({ responsive: true, maintainAspectRatio: false }, settings.options || {});
            new Chart(canvas, settings);
          })
          .catch(function () {});
      });
    },
    // An amount as the page shows it, in the person's currency: on the axis and in the tips.
    money: function (symbol) {
      return function (value, places) {
        return symbol + Number(value).toLocaleString('en-US', { minimumFractionDigits: places, maximumFractionDigits: places });
      };
    }
  };
})();

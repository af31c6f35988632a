// The accounting pages: filters that apply on change, the print button and the money-flow chart.
(function () {
  'use strict';

  document.querySelectorAll('[data-autosubmit]').forEach(function (field) {
    field.addEventListener('change', function () { field.form.submit(); });
  });
  document.querySelectorAll('[data-print]').forEach(function (button) {
    button.addEventListener('click', function () { window.print(); });
  });

  var canvas = document.getElementById('money-flow-chart');
  if (!canvas || typeof Chart === 'undefined') return;
  var flows = JSON.parse(canvas.dataset.flows || '[]');
  if (!flows.length) return;

  var palette = ['#2e7d32', '#1565c0', '#6a1b9a', '#ef6c00', '#00838f', '#c62828', '#558b2f',
                 '#4527a0', '#ad1457', '#37474f'];
  var colors = {};
  function colorOf(node) {
    if (!(node in colors)) colors[node] = palette[Object.keys(colors).length % palette.length];
    return colors[node];
  }
  var money = new Intl.NumberFormat(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

  // Sources and categories may share a name; the chart keeps them apart as two columns.
  var sources = {};
  flows.forEach(function (f) { sources[f.from] = true; });
  function targetKey(name) { return sources[name] ? name + ' ' : name; }
  var labels = {};
  var data = flows.map(function (f) {
    var to = targetKey(f.to);
    labels[to] = f.to;
    labels[f.from] = f.from;
    return { from: f.from, to: to, flow: f.flow };
  });

  var chart = new Chart(canvas, {
    type: 'sankey',
    data: {
      datasets: [{
        label: 'Money flow',
        data: data,
        labels: labels,
        colorFrom: function (c) { return colorOf(c.dataset.data[c.dataIndex].from); },
        colorTo: function (c) { return colorOf(c.dataset.data[c.dataIndex].from); },
        colorMode: 'gradient',
        size: 'max',
        borderWidth: 0
      }]
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      plugins: {
        legend: { display: false },
        tooltip: {
          callbacks: {
            label: function (c) {
              var f = c.dataset.data[c.dataIndex];
              return labels[f.from] + ' → ' + labels[f.to] + ': ' + money.format(f.flow);
            }
          }
        }
      }
    }
  });
  canvas.dataset.drawn = String(chart.data.datasets[0].data.length);
})();

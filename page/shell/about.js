// Writes the build facts into the Settings page's About card so a problem report can name the
// exact build. A classic script (global ElvoAbout).
(function (root) {
  'use strict';

  const SHELL_NAME = 'WebKitGTK';
  const NO_HOST_TEXT = 'Build details are available in the desktop app.';
  const READ_FAILED_TEXT = 'The build details could not be read: ';
  const COPY_TEXT = 'Copy details';
  const COPIED_TEXT = 'Copied';
  const COPY_FAILED_TEXT = 'Could not reach the clipboard';
  const COPY_RESET_MS = 2000;

  const text = (v) => (v === null || v === undefined ? '' : String(v));

  function commitText(record, words) {
    const state = text(record.gitState);
    if (state.startsWith('git failed')) return 'unknown (' + state + ')';
    return text(record.commit) + (record.modified === true ? words : '');
  }

  function engineOf(userAgent) {
    const token = text(userAgent)
      .split(/\s+/)
      .find((t) => t.startsWith('AppleWebKit/'));
    return token ? token.replace('/', ' ') : '';
  }

  function when(value) {
    const v = text(value);
    const date = new Date(v);
    if (!v || Number.isNaN(date.getTime())) return v;
    return date.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  }

  // The rows of the card, as [label, value]; rows with an empty value are left out.
  function facts(record, userAgent) {
    const r = record || {};
    const keep = (rows) => rows.filter(([, value]) => value !== '');
    const platform = text(r.target) + (r.profile === 'release' ? '' : ', ' + text(r.profile) + ' build');
    return {
      app: text(r.app) + ' ' + text(r.version),
      main: keep([
        ['Suite', 'ElvoOffice ' + text(r.suiteVersion)],
        ['Release', text(r.release) || 'Development build'],
      ]),
      build: keep([
        ['Build', text(r.build) || 'not recorded'],
        ['Commit', commitText(r, ' (with uncommitted changes)')],
        ['Committed', when(r.commitDate)],
        ['Built', when(r.built)],
        ['Platform', platform],
        [SHELL_NAME, text(r.shellVersion)],
        ['Engine', engineOf(userAgent)],
      ]),
    };
  }

  function lines(record, userAgent = root.navigator ? root.navigator.userAgent : '') {
    const r = record || {};
    return [
      text(r.app) + ' ' + text(r.version),
      'ElvoOffice ' + text(r.suiteVersion) + (text(r.release) ? ' (' + text(r.release) + ')' : ', development build'),
      'Build ' + (text(r.build) || 'not recorded') + ', commit ' + commitText(r, ' with uncommitted changes'),
      'Built ' + text(r.built) + ' for ' + text(r.target) + ' (' + text(r.profile) + ')',
      SHELL_NAME + ' ' + text(r.shellVersion),
      text(userAgent),
    ];
  }

  function factList(doc, rows) {
    const list = doc.createElement('dl');
    list.className = 'about-facts';
    for (const [label, value] of rows) {
      const row = doc.createElement('div');
      const dt = doc.createElement('dt');
      const dd = doc.createElement('dd');
      dt.textContent = label;
      dd.textContent = value;
      row.append(dt, dd);
      list.appendChild(row);
    }
    return list;
  }

  function copyButton(doc, record) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.className = 'btn small about-copy';
    button.textContent = COPY_TEXT;
    let timer = 0;
    button.addEventListener('click', async () => {
      try {
        await root.navigator.clipboard.writeText(lines(record).join('\n'));
        button.textContent = COPIED_TEXT;
      } catch {
        button.textContent = COPY_FAILED_TEXT;
      }
      clearTimeout(timer);
      timer = setTimeout(() => {
        button.textContent = COPY_TEXT;
      }, COPY_RESET_MS);
    });
    return button;
  }

  function paragraph(doc, className, value) {
    const p = doc.createElement('p');
    if (className) p.className = className;
    p.textContent = value;
    return p;
  }

  async function fill(element) {
    if (!element) return;
    const doc = element.ownerDocument;
    element.textContent = '';
    const host = root.ElvoHost;
    if (!host || !host.core) {
      element.appendChild(paragraph(doc, 'hint', NO_HOST_TEXT));
      return;
    }
    let record;
    try {
      record = await host.core.invoke('about_info', {});
    } catch (error) {
      element.textContent = '';
      element.appendChild(
        paragraph(doc, 'hint', READ_FAILED_TEXT + text(error && error.message ? error.message : error)),
      );
      return;
    }
    const f = facts(record, root.navigator ? root.navigator.userAgent : '');
    const details = doc.createElement('details');
    details.className = 'about-build';
    const summary = doc.createElement('summary');
    summary.textContent = 'Build details';
    details.append(summary, factList(doc, f.build));
    element.textContent = '';
    element.append(paragraph(doc, 'about-app', f.app), factList(doc, f.main), details, copyButton(doc, record));
  }

  root.ElvoAbout = Object.freeze({ fill, lines, facts });
})(globalThis);

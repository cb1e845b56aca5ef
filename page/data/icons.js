// Task icons: recent uploads, upload and removal, and on the desktop a cache of image bytes as
// data addresses (the desktop page cannot send its device token from an image element).
import { isRouteMissing } from './transport.js';

export const MAX_BYTES = 1024 * 1024;
export const MAX_SVG_BYTES = 256 * 1024;
export const ACCEPT =
  'image/png,image/jpeg,image/svg+xml,image/webp,image/gif,image/x-icon,image/vnd.microsoft.icon,.ico,.png,.jpg,.jpeg,.svg,.webp,.gif';

const UPLOAD_MESSAGES = Object.freeze({
  iconFormat: 'That file type is not supported. Use PNG, JPG, SVG, WebP, GIF or ICO.',
  iconTooLarge: 'That image is too large. Icons can be up to 1 MiB, or 256 KiB for SVG.',
  iconData: 'That file could not be read as an image.',
  iconLimit: 'You have reached the limit of 100 icons in use. Change the icon on a task first.',
});
export const UNSAFE_FALLBACK = 'That SVG uses something that is not allowed.';
export const UPLOAD_FAILED = 'The upload failed.';
export const IN_USE_MESSAGE = "A task still uses that image. Change the task's icon first, then remove it.";
export const NOT_UPLOADER_MESSAGE = 'Only the person who uploaded this image can remove it.';
export const REMOVE_FAILED = 'The image could not be removed.';
export const ICONS_NOT_YET = 'Icons are not available on this server yet.';

const codeOf = (error) => error?.data?.error?.code ?? error?.data?.code;

export function iconIdOf(url) {
  const match = /track\/icons\/([^/?]+)/.exec(String(url ?? ''));
  return match ? match[1] : '';
}

export function fileProblem(file) {
  if (!file) return 'Choose an image to upload.';
  const size = Number(file.size) || 0;
  const svg = /svg/i.test(String(file.type ?? '')) || /\.svg$/i.test(String(file.name ?? ''));
  if (svg && size > MAX_SVG_BYTES) return 'That SVG is too large. SVG icons can be up to 256 KiB.';
  if (size > MAX_BYTES) return 'That image is too large. Icons can be up to 1 MiB.';
  if (size === 0) return 'That file is empty.';
  return '';
}

export function uploadMessage(error) {
  const code = codeOf(error);
  if (code in UPLOAD_MESSAGES) return UPLOAD_MESSAGES[code];
  if (code === 'iconUnsafe') {
    const detail = error?.data?.error?.detail;
    return typeof detail === 'string' && detail ? detail : UNSAFE_FALLBACK;
  }
  if (isRouteMissing(error)) return ICONS_NOT_YET;
  return error?.message || UPLOAD_FAILED;
}

export function deleteMessage(error) {
  if (codeOf(error) === 'iconInUse') return IN_USE_MESSAGE;
  if (error?.status === 404) return '';
  if (error?.status === 403) return NOT_UPLOADER_MESSAGE;
  return error?.message || REMOVE_FAILED;
}

// Standard Base64 of the bytes, built in chunks so a large file does not overflow the stack.
export function base64Of(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) binary += String.fromCharCode(...view.subarray(i, i + 0x8000));
  return btoa(binary);
}

export function createIconActions({ transport, features }) {
  return {
    async recentIcons() {
      try {
        const answer = await transport.request('track/icons/');
        return Array.isArray(answer?.icons) ? answer.icons : [];
      } catch (error) {
        features.missing('icons', error);
        throw error;
      }
    },
    async uploadIcon(file) {
      const problem = fileProblem(file);
      if (problem) throw Object.assign(new Error(problem), { local: true });
      const data = base64Of(await file.arrayBuffer());
      return transport.request('track/icons/', { method: 'POST', body: { filename: file.name, data } });
    },
    deleteIcon: (iconId) => transport.request(`track/icons/${iconId}/`, { method: 'DELETE' }),
  };
}

export function createIconCache({ transport, onChange = () => {} }) {
  const addresses = new Map();
  const reading = new Set();

  async function fetchBytes(id) {
    reading.add(id);
    try {
      const answer = await transport.request(`track/icons/${id}/?encoding=base64`);
      const usable = typeof answer?.contentType === 'string' && typeof answer?.data === 'string';
      addresses.set(id, usable ? `data:${answer.contentType};base64,${answer.data}` : '');
    } catch {
      // Not asked for again while the page lives: an icon's bytes never change.
      addresses.set(id, '');
    } finally {
      reading.delete(id);
    }
    onChange();
  }

  return {
    dataUrl(url) {
      const id = iconIdOf(url);
      if (!id) return '';
      if (addresses.has(id)) return addresses.get(id);
      if (!reading.has(id)) fetchBytes(id);
      return '';
    },
  };
}
